// The drawing requests of remote printing as the page interpreter and the page breaks
// make them: a small interface over the server link's "62" requests, so that a job can
// draw on a printer of the PC and a test can record the requests instead. Every call
// returns 0 on success, or a non-zero code with the reason in `error`.
#pragma once

#include "platform/CString.h"
#include "sync/link/RemotePrinting.h"

namespace synclink {
class ServerLink;
}

class RemoteDrawing {
public:
    virtual ~RemoteDrawing() = default;

    virtual int Connect(const CString& documentName, CString& error) = 0;
    virtual int GetDeviceCaps(int& first, int& resolution, int& offsetX, int& offsetY, CString& error) = 0;
    virtual int FinishDocument(CString& error) = 0;
    virtual int NewPage(CString& error) = 0;
    virtual int SetFont(float size, bool bold, bool italic, bool underline, const CString& face, CString& error) = 0;
    // The colour as nine digits RRRGGGBBB.
    virtual int SetFontColor(const CString& colour, CString& error) = 0;
    virtual int FrameRect(const synclink::PrintRect& rect, CString& error) = 0;
    virtual int Ellipse(const synclink::PrintRect& rect, CString& error) = 0;
    virtual int DrawLine(int x1, int y1, int x2, int y2, int width, CString& error) = 0;
    virtual int GetTextHeight(const CString& text, unsigned flags, int& height, CString& error) = 0;
    virtual int GetTextHeightEx(const CString& text, unsigned flags, int& value, CString& error) = 0;
    virtual int DrawText(const CString& text, const synclink::PrintRect& rect, unsigned flags, CString& error) = 0;
    virtual int DrawImage(const CString& file, int x, int y, int width, int height, CString& error) = 0;
};

// The requests sent through an identified server link (not owned).
class ServerLinkDrawing final : public RemoteDrawing {
public:
    explicit ServerLinkDrawing(synclink::ServerLink& link) : m_link(link) {}

    int Connect(const CString& documentName, CString& error) override;
    int GetDeviceCaps(int& first, int& resolution, int& offsetX, int& offsetY, CString& error) override;
    int FinishDocument(CString& error) override;
    int NewPage(CString& error) override;
    int SetFont(float size, bool bold, bool italic, bool underline, const CString& face, CString& error) override;
    int SetFontColor(const CString& colour, CString& error) override;
    int FrameRect(const synclink::PrintRect& rect, CString& error) override;
    int Ellipse(const synclink::PrintRect& rect, CString& error) override;
    int DrawLine(int x1, int y1, int x2, int y2, int width, CString& error) override;
    int GetTextHeight(const CString& text, unsigned flags, int& height, CString& error) override;
    int GetTextHeightEx(const CString& text, unsigned flags, int& value, CString& error) override;
    int DrawText(const CString& text, const synclink::PrintRect& rect, unsigned flags, CString& error) override;
    int DrawImage(const CString& file, int x, int y, int width, int height, CString& error) override;

private:
    synclink::ServerLink& m_link;
};
