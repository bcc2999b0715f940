#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <mutex>
#include <optional>

// A Linux hidraw character device read on the calling thread: each read brings one whole input
// report. Close() may come from any thread and ends a read's wait at once. A device that is
// unplugged (or a stand-in whose writer went away) ends the connection, as a peer that closes a
// link does. Elsewhere than on Linux opening fails.
class THidrawDevice
{
public:
    // Fails with EInOutError when the channel that wakes a waiting thread cannot be made.
    THidrawDevice();
    ~THidrawDevice();
    THidrawDevice(const THidrawDevice &) = delete;
    THidrawDevice &operator=(const THidrawDevice &) = delete;

    // Opens the device for reading; does nothing when already open. Fails with EInOutError.
    void Open(const QString &APath);
    void Close();
    // Ends the wait of a read under way on another thread at once, or else the next one's.
    void Interrupt();
    // Open from Open until Close; connected while open and the device is still there.
    bool IsOpen() const;
    bool IsConnected() const;
    // Bytes waiting to be read, where the device tells; 0 otherwise.
    int BytesAvailable();
    // Reads at most ASize bytes (one report), waiting at most AWaitMs milliseconds (-1: without
    // limit). Returns 0 when nothing came, when Close() or Interrupt() ended the wait, or when
    // the device went away (no longer connected); fails with EInOutError on any other error.
    int Read(char *ABuffer, int ASize, int AWaitMs);

private:
    enum class TWaitEnd { Ready, Gone, Woken, TimedOut };
    TWaitEnd Wait(int AWaitMs);
    void EndUse();

    mutable std::mutex FLock;
    int FDevice = -1;
    int FWake[2] = { -1, -1 };
    bool FOpen = false;
    bool FConnected = false;
    bool FInterrupted = false;
    // A read under way keeps the descriptor: Close() from another thread leaves its closing to
    // the reader, so that its number is not reused under it.
    int FUsers = 0;
};

// The name of the hidraw device ("hidraw3") whose HID device has the vendor and product ids,
// found through the sysfs tree at ASysRoot ("/sys": class/hidraw/<name>/device/uevent, its
// HID_ID line); nothing when none has them. Devices are looked at in the order of their numbers.
std::optional<QString> FindHidrawDevice(const QString &ASysRoot, quint16 AVendor, quint16 AProduct);

// The report descriptor of a hidraw device (HIDIOCGRDESC); nothing when the file is no hidraw
// device or cannot be opened.
std::optional<QByteArray> ReadHidReportDescriptor(const QString &APath);
