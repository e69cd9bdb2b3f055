// Internals of the window layer shared by its files (not for other folders): the one
// lock that guards all window state, the record behind each handle, the per-thread
// queue and the top-level surfaces. Lock order: the window lock first, then a queue's
// mutex, never the other way; a surface's mutex is taken before the window lock.
#pragma once

#include "platform/ui/ImageList.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"

#include <QEventLoop>
#include <QImage>
#include <QRegion>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class QAbstractEventDispatcher;

namespace ui::detail {

std::recursive_mutex& WindowLock();
using Guard = std::lock_guard<std::recursive_mutex>;

struct ScrollBarState {
    int min = 0;
    int max = 0;
    UINT page = 0;
    int pos = 0;
    int trackPos = 0;
    bool tracking = false;  // a thumb is held: trackPos is its place
};

// The backing picture of one top-level window, painted by the window's thread and read
// by the compositor. The mutex is recursive: a paint handler may paint a child at once.
// The picture follows the window's size when a painter next takes it (EnsureSurfaceSize).
// A picture nothing has drawn on yet is all white and is not held: it is made when a
// painter first takes it (SurfaceImage), so a window that is never drawn costs no pixels.
struct Surface {
    std::recursive_mutex mutex;
    QImage image;            // the picture once drawn on; null while `blank`
    QSize madeFor;           // the window size the picture was last made for
    QSize size;              // the picture's size: madeFor cut to kMaxSurfacePixels
    bool blank = false;      // the picture is white and not made yet
    bool reported = false;   // a surface cut or refused has been told once
};

// The most pixels one window surface or memory bitmap holds (128 MB of 32-bit pixels).
constexpr int64_t kMaxSurfacePixels = int64_t{1} << 25;

// The size of the picture made for a wanted size: at least 1 x 1, and cut to
// kMaxSurfacePixels by keeping whole rows from the top.
QSize CappedPictureSize(int width, int height);

struct SentRecord;
struct WindowRecord;

// Where the children of one window stand over its client, so that a paint, an
// invalidation or a hit test looks at the children near a place only. A child is kept
// in the square cell of its top-left corner (cells of kCell pixels); children wider or
// taller than kBigSide are kept in one list of their own. `reachX`/`reachY` are the
// largest width and height of the children in cells: a child in a cell up to that far
// left of or above an area may reach into it. Window lock held for every use.
struct ChildGrid {
    static constexpr int kCell = 32;
    static constexpr int kBigSide = 4 * kCell;
    struct Entry {
        QRect rect;  // parent-client coordinates
        WindowRecord* record;
        int64_t zKey;  // copies of the record's, so a search reads no record it passes by
        bool visible;
    };
    std::unordered_map<uint64_t, std::vector<Entry>> cells;
    std::vector<Entry> big;
    int reachX = 0;
    int reachY = 0;
};

// QRect::intersects, inline: the grid tests thousands of rectangles per search.
inline bool RectsMeet(const QRect& a, const QRect& b)
{
    return !a.isEmpty() && !b.isEmpty() && a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() &&
           b.top() <= a.bottom();
}

inline uint64_t ChildGridKey(int64_t cellX, int64_t cellY)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(cellX)) << 32) | static_cast<uint32_t>(cellY);
}

// The children of one parent by their identifier, each identifier's children in
// stacking order (top first), so GetDlgItem answers without a walk. A parent makes it
// when first asked; a change of order the keys do not follow (a child put after
// another, the desktop's own order) drops it until it is asked for again. Window lock
// held for every use.
struct ChildIdOrder {
    bool operator()(const WindowRecord* a, const WindowRecord* b) const;
};
struct ChildIdIndex {
    std::unordered_map<UINT, std::set<WindowRecord*, ChildIdOrder>> byId;
};

struct WindowRecord {
    HWND handle;
    Window* object = nullptr;
    Window* displaced = nullptr;    // the object SubclassWindow set aside
    std::unique_ptr<Window> owned;  // objects the layer made (CreateWindowEx)
    CString className;
    CString text;
    DWORD style = 0;
    DWORD exStyle = 0;
    UINT id = 0;
    intptr_t userData = 0;
    HWND parent;
    HWND owner;
    std::deque<HWND> children;   // top first; changed only through the child-list functions below
    RECT rect;                   // screen (top-level) or parent-client coordinates; a child's
                                 // changes through SetChildRect (its parent's grid follows)
    HFONT font = nullptr;
    std::shared_ptr<ThreadQueue> queue;
    QRegion invalid;             // client coordinates
    bool erasePending = false;
    bool frameDirty = true;
    ScrollBarState scroll[2];    // SB_HORZ, SB_VERT
    std::vector<std::pair<int, SubclassProcedure>> subclasses;  // outermost last
    int nextSubclassId = 1;
    std::shared_ptr<Surface> surface;  // top-level windows only
    bool destroying = false;
    bool created = false;        // WM_CREATE has been handled
    HWND lastFocus;              // top-level: the focus to give back when it is reactivated
    bool endDialog = false;      // EndDialog was called (any thread); the modal loop ends
    intptr_t dialogResult = 0;
    int defaultId = 0;           // DM_SETDEFID; 0: none set
    DWORD processId = 0;         // the program the window stands for; 0: this process
    // (top-level) The running modal loops that hold the window disabled (ModalHold), by
    // the number of their hold; none, or cleared once its program enabled or disabled it
    // itself since.
    std::vector<uint64_t> modalHolds;
    HICON icons[2] = {};         // WM_SETICON's small and big icon; their owner keeps them
    bool paintQueued = false;    // listed in its queue's paintCandidates
    uint64_t paints = 0;         // BeginPaint calls so far (PaintsOf)
    bool mayHaveTransparentChild = false;  // a WS_EX_TRANSPARENT child was ever put under it
    // Stacking: each child's zKey grows from the top of its parent's list to the bottom
    // (gaps allowed), so "above" is a comparison. A child put between two others makes
    // the parent number its list again when the keys are next asked for.
    int64_t zKey = 0;
    int64_t zTop = 0;             // (parent) the key of the top and bottom child
    int64_t zBottom = 0;
    bool zKeysValid = true;       // (parent)
    std::unique_ptr<ChildGrid> grid;  // (parent) made when a parent of many children is first asked
    std::unique_ptr<ChildIdIndex> ids;  // (parent) made when GetDlgItem is first asked
    // (child of a window, not of the desktop) Its neighbours in its parent's list, so
    // GetWindow finds the next and previous sibling without looking for it in the list.
    HWND nextSibling;
    HWND prevSibling;
    HWND firstChild;              // (parent) ends of the same chain
    HWND lastChild;
    bool inGrid = false;          // (child) it stands in its parent's grid at gridRect
    QRect gridRect;
    // (parent) The area children taken down left bare, invalidated (with the children
    // under it) before the next paint or update-region question: taking down thousands
    // of overlapping children one by one then costs one invalidation, not one each.
    QRegion exposed;
};

inline bool ChildIdOrder::operator()(const WindowRecord* a, const WindowRecord* b) const
{
    return a->zKey != b->zKey ? a->zKey < b->zKey : a < b;
}

WindowRecord* Find(HWND hwnd);          // null for stale or null handles; lock held

// The child list of a parent (window lock held). Children are added at the bottom or the
// top, or put after another; removal looks from both ends, where windows made or taken
// down in order stand.
void AddChildAtBottom(WindowRecord& parent, WindowRecord& child);
void AddChildAtTop(WindowRecord& parent, WindowRecord& child);
void InsertChildAfter(WindowRecord& parent, WindowRecord& child, HWND after);
void RemoveChild(WindowRecord& parent, WindowRecord& child);
// The list changed other than through the functions above (the desktop's own order).
inline void ChildOrderChanged(WindowRecord& parent)
{
    parent.zKeysValid = false;
    parent.ids.reset();
}
// The child's identifier becomes `id` (its parent's identifier index follows).
void SetChildId(WindowRecord& child, UINT id);
// The first child of `parent` in stacking order with the identifier; null when none.
WindowRecord* ChildWithId(WindowRecord& parent, UINT id);
// The stacking key of a child of `parent` (smaller is higher).
int64_t StackingKey(WindowRecord& parent, WindowRecord& child);
// Gives a child a new rectangle in its parent's client (the parent's grid follows).
void SetChildRect(WindowRecord& child, const RECT& rect);
// The child's visibility or stacking key changed: its grid entry follows.
void ChildEntryChanged(WindowRecord& child);
// Makes the parent's grid when it has children enough to be worth one (kept up to date
// from then on).
void EnsureChildGrid(WindowRecord& parent);
// Calls visit(entry) with the grid entries of the children of `parent` that may meet
// `area` (parent-client coordinates), in no set order, until visit returns false; every
// child that meets the area is visited (a caller tests the rectangle itself), hidden ones
// too (entries are made up for the children of a parent without a grid). `visit` must
// not change the parent's children or their rectangles.
template <class Visit>
void VisitChildEntriesNear(WindowRecord& parent, const QRect& area, Visit&& visit)
{
    // Keys numbered afresh (which makes the grid again) before the walk, never in it.
    StackingKey(parent, parent);
    EnsureChildGrid(parent);
    if (!parent.grid) {
        for (HWND child : parent.children)
            if (WindowRecord* c = Find(child)) {
                const ChildGrid::Entry entry{QRect(c->rect.left, c->rect.top, c->rect.Width(), c->rect.Height()), c,
                                             StackingKey(parent, *c), (c->style & WS_VISIBLE) != 0};
                if (!visit(entry))
                    return;
            }
        return;
    }
    if (area.isEmpty())
        return;
    const ChildGrid& grid = *parent.grid;
    for (const ChildGrid::Entry& entry : grid.big)
        if (RectsMeet(entry.rect, area) && !visit(entry))
            return;
    const auto cellOf = [](int64_t v) { return static_cast<int64_t>(std::floor(double(v) / ChildGrid::kCell)); };
    const int64_t x0 = cellOf(int64_t{area.left()} - grid.reachX + 1);
    const int64_t y0 = cellOf(int64_t{area.top()} - grid.reachY + 1);
    const int64_t x1 = cellOf(area.right());
    const int64_t y1 = cellOf(area.bottom());
    const auto visitCell = [&](const std::vector<ChildGrid::Entry>& cell) {
        for (const ChildGrid::Entry& entry : cell)
            if (RectsMeet(entry.rect, area) && !visit(entry))
                return false;
        return true;
    };
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > static_cast<int64_t>(grid.cells.size())) {
        for (const auto& [key, cell] : grid.cells)
            if (!visitCell(cell))
                return;
        return;
    }
    for (int64_t y = y0; y <= y1; ++y)
        for (int64_t x = x0; x <= x1; ++x) {
            const auto found = grid.cells.find(ChildGridKey(x, y));
            if (found != grid.cells.end() && !visitCell(found->second))
                return;
        }
}
// The same with the child windows themselves.
template <class Visit>
void VisitChildrenNear(WindowRecord& parent, const QRect& area, Visit&& visit)
{
    VisitChildEntriesNear(parent, area, [&](const ChildGrid::Entry& entry) { return visit(*entry.record); });
}
// The highest child of `parent` whose window holds the point (parent-client coordinates)
// among those `accept` takes; null when none.
template <class Accept>
WindowRecord* TopChildAt(WindowRecord& parent, POINT point, Accept&& accept)
{
    WindowRecord* best = nullptr;
    int64_t bestKey = 0;
    VisitChildrenNear(parent, QRect(point.x, point.y, 1, 1), [&](WindowRecord& c) {
        if (!c.rect.Contains(point) || !accept(c))
            return true;
        const int64_t key = StackingKey(parent, c);
        if (!best || key < bestKey) {
            best = &c;
            bestKey = key;
        }
        return true;
    });
    return best;
}
// Invalidates what children taken down left bare under `parent` (see exposed); every
// question about update regions and every paint first calls this for the windows it
// asks about, FlushAllExposed for all.
void FlushExposed(WindowRecord& parent);
void FlushAllExposed();
// A visible child of `parent` taken down left `area` (parent-client coordinates) bare.
void ExposeInParent(WindowRecord& parent, const RECT& area);
// The most rectangles an update region keeps before it becomes its bounding rectangle.
int MaxRegionRects();
WindowRecord& Desktop();                // the root: its children are the top-level windows
bool IsTopLevel(const WindowRecord& r);  // lock held
// Client area of a window relative to its window rectangle's origin.
RECT ClientRectInWindow(const WindowRecord& r);
// The screen position of the window's top-left corner and of its client origin.
POINT WindowOriginOnScreen(const WindowRecord& r);
POINT ClientOriginOnScreen(const WindowRecord& r);
// Whether `owner` owns the top-level window r, directly or through the windows that own it.
bool OwnedBy(const WindowRecord& r, HWND owner);
// The top-level record that holds r (r itself for a top-level window).
WindowRecord* TopLevelOf(WindowRecord& r);
// The windows of the modal loops that run now and hold the others (ModalHold), oldest
// first; lock held.
std::vector<HWND>& ModalHolders();
// On the thread that takes the host's events: takes those pending now into the queues, so
// that a press made while a window was held meets the hold (ModalHold::Release, before it
// enables the windows again). Elsewhere nothing.
void TakePendingHostEvents();
// The newest of them that is shown and enabled and is not `except`; null when none.
HWND NewestModalHolder(HWND except);
// The visible area of the window's client, in its top-level surface's coordinates,
// less its visible children and overlapping siblings above it and above its ancestors.
// With `wholeWindow` the frame is included (for drawing the frame itself).
QRegion PaintableRegion(WindowRecord& r, bool clipChildren = true, bool wholeWindow = false);
// Gives the surface the size of its window; surface mutex and window lock held.
// The surface image for a top-level window of the given size: cut to kMaxSurfacePixels
// (whole rows from the top) and white; the first cut or refusal is told on standard
// error. A size the surface was already made for is left as it is.
void MakeSurfaceImage(Surface& surface, int width, int height);
// The surface's picture to draw on, made (white) when it is still blank; surface mutex held.
QImage& SurfaceImage(Surface& surface);
void EnsureSurfaceSize(WindowRecord& top);
// True when the window and all its ancestors are visible.
bool VisibleChain(const WindowRecord& r);
// Position of the client origin in the top-level surface's coordinates.
POINT ClientOriginInSurface(WindowRecord& r);
// The same limited to `limit` (client coordinates; null: no limit), which spares the
// walk over children and siblings beside it.
QRegion PaintableRegion(WindowRecord& r, bool clipChildren, bool wholeWindow, const QRegion* limit);
// Lists a window whose frame or client now needs drawing with its thread's queue (once
// until the queue finds it clean), so the queue finds what to paint among the windows
// that changed, not among all its windows. Every change that dirties a frame or adds
// to an update region calls it (window lock held).
void NotePaintPending(WindowRecord& r);
// The same for a window and all its descendants (they may have become visible).
void NotePaintPendingTree(WindowRecord& r);
inline void MarkFrameDirty(WindowRecord& r)
{
    r.frameDirty = true;
    NotePaintPending(r);
}

// Invalidation used by several files: region in client coordinates.
void InvalidateRecord(WindowRecord& r, const QRegion& region, bool erase, bool children);
// Marks the screen as changed, so the display composes again.
void ScreenChanged();
// The screen took another size: the window back-end follows it.
void ScreenResized();
// The host's window shows these pictures as its icon, one per size (none: no icon).
void SetHostWindowIcon(const std::vector<QImage>& pictures);
// The display's orientation turns the panel's picture this far (Display.h).
void SetPanelTurn(int degrees);
// An unattended run leaves this top-level window out when it tells of the windows that
// open: the window tells of itself (a message box).
void ToldElsewhere(HWND hwnd);
// Focus and capture bookkeeping when a window goes away (window lock held).
void ForgetWindowInput(HWND hwnd);

// One message sent across threads and its answer.
struct SentRecord {
    HWND hwnd;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::atomic<LRESULT> result{0};
    std::atomic<bool> done{false};
    std::shared_ptr<ThreadQueue> sender;
    // A call to run on the receiving thread in place of a window procedure (hooks).
    std::function<LRESULT()> call;
};

struct TimerRecord {
    HWND hwnd;
    UINT_PTR id = 0;
    int64_t period = 0;
    int64_t due = 0;
    TIMERPROC proc = nullptr;
};

// A thread's message queue and its per-thread input state.
}  // namespace ui::detail

namespace ui {
struct ThreadQueue {
    ThreadId id = 0;
    std::mutex mutex;
    std::condition_variable condition;
    bool wakeFlag = false;
    bool alive = true;
    std::deque<std::shared_ptr<detail::SentRecord>> sent;
    std::deque<MSG> posted;
    std::vector<detail::TimerRecord> timers;
    // Windows of this thread that may need a frame or a paint, in the order they became
    // so; guarded by the window lock, not by `mutex`.
    std::deque<HWND> paintCandidates;
    // How many windows the thread owns (window lock), so input wakes only the threads
    // that have windows without walking the windows.
    size_t windows = 0;
    bool quit = false;
    int quitCode = 0;
    std::atomic<QAbstractEventDispatcher*> dispatcher{nullptr};
    // Touched only by the owning thread:
    std::vector<detail::SentRecord*> handling;  // sends being handled, innermost last
    POINT lastPos;
    DWORD lastTime = 0;
    BYTE keyState[256] = {};

    void Wake();
};
}  // namespace ui

namespace ui::detail {

std::shared_ptr<ThreadQueue> CurrentQueue();
// The queues of all threads that have one.
std::vector<std::shared_ptr<ThreadQueue>> AllQueues();
std::shared_ptr<ThreadQueue> QueueOfThread(ThreadId id);
// Runs `call` on the thread `id` when it next serves sent messages, as a send does, and
// waits for it up to `timeoutMs` (serving this thread's sends meanwhile); the call runs
// directly when `id` is the calling thread. False, with `result` untouched, when the
// thread has no queue or did not run the call in time.
bool SendThreadCall(ThreadId id, std::function<LRESULT()> call, int64_t timeoutMs, LRESULT& result);
// Drops what the queue holds for a window that is going away: posted messages (their
// payloads freed), timers, and sends (answered with 0). Its input is dropped when read.
void PurgeWindowFromQueue(ThreadQueue& queue, HWND hwnd);
// Input waits in one queue shared by all threads, in the order it came, and a thread
// takes it when it reads its own queue. Pointer input names its window when it is made;
// keyboard input (hwnd null) goes to the window that has the focus when it is read, as
// on the device, so keys typed ahead follow focus changes made by earlier keys.
void PostInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, POINT screenPoint);
void PostKeyboardInput(UINT message, WPARAM wParam, LPARAM lParam, POINT screenPoint);
// The next input for the calling thread's queue, if the oldest input is for it and
// joined the queue at or before `upTo` (a sequence number, see NextMessageSequence).
bool TakeInput(ThreadQueue& queue, HWND filter, UINT filterMin, UINT filterMax, bool remove, MSG* msg,
               uint64_t upTo = UINT64_MAX);
// The sequence number of a message or input that joins a queue now (MSG::sequence), and
// the last one given out.
uint64_t NextMessageSequence();
uint64_t LastMessageSequence();
// Forgets the event dispatcher of Qt's thread before the application that owns it goes.
void ForgetHostEventDispatcher();
// Runs Qt's events on Qt's thread (QCoreApplication::processEvents with `flags`), the one
// way this layer runs them. The display going away, which Qt's platform answers by ending
// the process from inside its events, leaves the run here instead: the run's end is asked
// for (HostCloseRequest::DisplayGone), the back-end turns headless and Qt's events are not
// run again. False when they did not run for that reason.
bool ProcessHostEvents(QEventLoop::ProcessEventsFlags flags);
bool HasInputFor(const ThreadQueue& queue);
// Which part of a window a screen point is on (HTCLIENT, HTVSCROLL ...).
WPARAM HitTest(HWND hwnd, POINT screenPoint);
// The scroll request a tap on a window's scroll bar makes (SB_LINEUP ...), with the
// thumb's position for SB_THUMBPOSITION.
int ScrollBarRequest(HWND hwnd, int bar, POINT screenPoint, int* position);
// Where a window's scroll bar lies along its length on the screen: the track between the
// arrow boxes and the thumb in it, with the bar's range.
struct ScrollBarGeometry {
    int trackStart = 0;  // screen coordinate of the track's start
    int track = 0;       // the track's length
    int thumbOffset = 0;
    int thumbLength = 0;
    int min = 0;
    int max = 0;
    int page = 1;
    int pos = 0;
    // The position a thumb whose start lies `offset` into the track stands for.
    int PositionAt(int offset) const;
};
bool GetScrollBarGeometry(HWND hwnd, int bar, ScrollBarGeometry* geometry);
// The position the held thumb stands at (SIF_TRACKPOS), and the thumb let go.
void SetScrollTrackPosition(HWND hwnd, int bar, int position);
void EndScrollTrack(HWND hwnd, int bar);
// The thumb's place of a WM_VSCROLL / WM_HSCROLL thumb request: the message carries its
// low 16 bits only; while a thumb is held, the bar's track position has them all.
int ThumbPosition(HWND hwnd, int bar, WPARAM wParam);
// A press on a window's scroll bar, held until the button is released: the thumb dragged
// (SB_THUMBTRACK as it moves, SB_THUMBPOSITION at the release), an arrow or the track
// repeating its request while held over it; SB_ENDSCROLL at the end.
void TrackScrollBar(HWND hwnd, int bar, POINT screenPoint);
int64_t NowMs();
// Input bookkeeping when the thread takes an input message out of its queue (the
// keyboard state GetKeyState reports follows the messages the thread has read).
void OnInputRetrieved(ThreadQueue& queue, const MSG& msg);
// The characters a key-down gives under the thread's keyboard state (none: empty):
// those the host's layout sent with the key, else the device layout's one.
std::u16string CharactersOfKey(const MSG& msg);
// Draws the frame, caption and scroll bars of a window into its surface.
void DrawNonClient(HWND hwnd);
// The caret leaves its window while the window paints and comes back afterwards.
void CaretBeforePaint(HWND hwnd);
void CaretAfterPaint(HWND hwnd);

}  // namespace ui::detail
