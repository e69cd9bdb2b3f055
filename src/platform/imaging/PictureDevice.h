// The device Qt's image readers and writers work through: it passes every read and write
// on to the device it wraps and fails them once the run is ending inside a command that
// may be unwound (RunEndUnwindsHere). A codec reads and writes its file in pieces as it
// goes, so a picture of seconds in the host's codecs stops at its next piece; the caller
// then unwinds (ThrowIfRunEnding) rather than take what the codec made of it. Never a
// QBuffer itself: Qt's JPEG reader takes a QBuffer's bytes in one piece.
#pragma once

#include "platform/Threads.h"

#include <QIODevice>

namespace platform::imaging::detail {

class PictureDevice final : public QIODevice {
public:
    // `inner` is open and outlives this device, which opens with its mode (unbuffered, so
    // that the positions of both stay the same).
    explicit PictureDevice(QIODevice& inner) : m_inner(inner)
    {
        open(inner.openMode() | QIODevice::Unbuffered);
    }
    ~PictureDevice() override { close(); }

    bool isSequential() const override { return m_inner.isSequential(); }
    qint64 size() const override { return m_inner.size(); }
    bool seek(qint64 position) override { return m_inner.seek(position) && QIODevice::seek(position); }

protected:
    qint64 readData(char* data, qint64 most) override
    {
        if (RunEndUnwindsHere()) {
            setErrorString(QStringLiteral("The run is ending"));
            return -1;
        }
        return m_inner.read(data, most);
    }
    qint64 writeData(const char* data, qint64 length) override
    {
        if (RunEndUnwindsHere()) {
            setErrorString(QStringLiteral("The run is ending"));
            return -1;
        }
        return m_inner.write(data, length);
    }

private:
    QIODevice& m_inner;
};

}  // namespace platform::imaging::detail
