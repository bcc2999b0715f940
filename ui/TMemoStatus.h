#pragma once

#include <QPlainTextEdit>

// The status log. A line added while the log shows its end keeps it at its end, also while
// the window is hidden in the tray: when the window comes back, the log shows its newest lines
// in full. A log the operator has scrolled back stays where the operator left it.
// The log keeps only its newest lines, so that a program that runs for weeks keeps its memory
// flat; it keeps no undo history either.
class TMemoStatus : public QPlainTextEdit
{
    Q_OBJECT
public:
    static constexpr int LinhasMaximas = 10000;

    explicit TMemoStatus(QWidget *parent = nullptr);

    void AdicionaLinha(const QString &ALinha);

protected:
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool MostraFim() const;
    void VaiAoFim();

    // Whether the log showed its end when it was last visible, and where it was scrolled to.
    bool FSegueFim = true;
    int FPosicao = 0;
};
