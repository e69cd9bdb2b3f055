// The drawing requests of remote printing passed on to the server link one to one.
#include "print/engine/RemoteDrawing.h"

#include "sync/link/ServerLink.h"

// Like the other methods here, this hands its arguments to the matching Hdc request and returns
// the link's code unchanged, with `error` passed along for the reason. Nothing is cached, checked
// or retried in between. The link is held by reference, so it must outlive this object.
int ServerLinkDrawing::Connect(const CString& documentName, CString& error)
{
    return m_link.HdcConnect(documentName, error);
}

// The four results go straight to the link without local copies or defaults, so a caller should
// read them only after a return of 0.
int ServerLinkDrawing::GetDeviceCaps(int& first, int& resolution, int& offsetX, int& offsetY, CString& error)
{
    return m_link.HdcGetDeviceCaps(first, resolution, offsetX, offsetY, error);
}

int ServerLinkDrawing::FinishDocument(CString& error)
{
    return m_link.HdcFinishDocument(error);
}

int ServerLinkDrawing::NewPage(CString& error)
{
    return m_link.HdcNewPage(error);
}

int ServerLinkDrawing::SetFont(float size, bool bold, bool italic, bool underline, const CString& face,
                               CString& error)
{
    // The three style flags are passed as 1 or 0; size and face go through as given.
    return m_link.HdcSetFont(size, bold ? 1 : 0, italic ? 1 : 0, underline ? 1 : 0, face, error);
}

int ServerLinkDrawing::SetFontColor(const CString& colour, CString& error)
{
    return m_link.HdcSetFontColor(colour, error);
}

int ServerLinkDrawing::FrameRect(const synclink::PrintRect& rect, CString& error)
{
    return m_link.HdcFrameRect(rect, error);
}

int ServerLinkDrawing::Ellipse(const synclink::PrintRect& rect, CString& error)
{
    return m_link.HdcEllipse(rect, error);
}

int ServerLinkDrawing::DrawLine(int x1, int y1, int x2, int y2, int width, CString& error)
{
    return m_link.HdcDrawLine(x1, y1, x2, y2, width, error);
}

// The height comes back through the reference, while the return value is the status: 0 means
// success, not a height of zero.
int ServerLinkDrawing::GetTextHeight(const CString& text, unsigned flags, int& height, CString& error)
{
    return m_link.HdcGetTextHeight(text, flags, height, error);
}

int ServerLinkDrawing::GetTextHeightEx(const CString& text, unsigned flags, int& value, CString& error)
{
    return m_link.HdcGetTextHeightEx(text, flags, value, error);
}

// The rectangle and the flags are passed on unchanged, so a caller that measures first should use
// the same flags for both requests.
int ServerLinkDrawing::DrawText(const CString& text, const synclink::PrintRect& rect, unsigned flags, CString& error)
{
    return m_link.HdcDrawText(text, rect, flags, error);
}

int ServerLinkDrawing::DrawImage(const CString& file, int x, int y, int width, int height, CString& error)
{
    return m_link.HdcDrawImage(file, x, y, width, height, error);
}
