#pragma once

#include <QLabel>

// A one-line label whose text, when it does not fit, is cut in the middle with "…"; the whole
// text is always in its tooltip.
class TRotuloElidido : public QLabel
{
    Q_OBJECT
public:
    explicit TRotuloElidido(QWidget *parent = nullptr);

    void PoeTexto(const QString &ATexto);
    const QString &TextoInteiro() const { return FTexto; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void Corta();

    QString FTexto;
};
