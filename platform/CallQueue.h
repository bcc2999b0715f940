#pragma once

#include <QList>
#include <QObject>
#include <functional>
#include <mutex>

// Calls handed from any thread to the thread this object lives on, run there in the order
// they were handed over. The functions pass through a standard mutex, not through Qt's event
// queue: ThreadSanitizer sees that hand-over (Qt's own queue is built on futexes it cannot
// see), and only a wake-up without data goes through Qt.
class TCallQueue : public QObject
{
    Q_OBJECT

public:
    explicit TCallQueue(QObject *parent = nullptr);

    // From any thread.
    void Post(std::function<void()> ACall);

private:
    Q_INVOKABLE void RunPosted();

    std::mutex FLock;
    QList<std::function<void()>> FCalls;
};
