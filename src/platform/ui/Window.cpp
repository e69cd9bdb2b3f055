// The handle table and the window tree: creation and destruction of windows, the
// Window class's default behaviour, and the free functions that read and change a
// window's state. Painting, input and queues live in their own files.
#include "platform/ui/Window.h"

#include "platform/Diagnostics.h"
#include "platform/Threads.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/GdiInternal.h"
#include "platform/ui/Input.h"
#include "platform/ui/OwnerDraw.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ThreadCheck.h"
#include "platform/ui/WindowInternal.h"
#include "platform/ui/WindowProcedureHooks.h"
#include "platform/Processes.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <string>

namespace ui {
namespace detail {
namespace {

// Slot 0 is the desktop. A handle's value is (generation << 32) | (index + 1); the
// generation of a slot grows each time its window is destroyed.
struct HandleTable {
    // Records are held through pointers, so a WindowRecord& stays good while this vector grows; it
    // dangles once FreeRecord resets the slot. A freed slot holds null until AllocateRecord takes
    // it again.
    std::vector<std::unique_ptr<WindowRecord>> records;
    // Runs parallel to records, one number per slot, starting at 1. FreeRecord raises it, so a
    // handle kept from a destroyed window stops matching its slot even after another window moves
    // in.
    std::vector<uint32_t> generations;
    // Used as a stack: the slot freed last is the first to be taken again.
    std::vector<uint32_t> freeSlots;
};

// Made on first use, so it does not depend on the order in which static objects of different
// source files are initialised.
HandleTable& Table()
{
    static HandleTable table;
    return table;
}

// The index is stored plus one so that slot 0 still gives a low half other than 0, which Find
// takes to mean no window. Slot 3 in generation 2 gives 0x0000000200000004.
HWND MakeHandle(uint32_t index, uint32_t generation)
{
    return HWND::FromValue((uint64_t(generation) << 32) | (uint64_t(index) + 1));
}

// Keyed by the result of UpperName, so a class is found whatever the letter case it is asked for
// in. A lookup with a name that has not gone through UpperName would miss it. The two users take
// WindowLock around it.
std::map<std::u16string, WindowFactory>& Factories()
{
    static std::map<std::u16string, WindowFactory> factories;
    return factories;
}

std::u16string UpperName(const CString& name)
{
    CString upper = name;
    upper.MakeUpper();
    return upper.Str();
}

// Runs inside the initialiser of the static in Desktop(), so it must not call Desktop() or Find():
// either would enter that initialiser again while it is still running. It also counts on an empty
// table, because the record it pushes has to land in slot 0. The desktop's handle is therefore
// 0x0000000100000001.
WindowRecord& CreateDesktopRecord()
{
    HandleTable& table = Table();
    auto desktop = std::make_unique<WindowRecord>();
    desktop->handle = MakeHandle(0, 1);
    desktop->className = u"#32769";
    desktop->style = WS_VISIBLE;
    table.records.push_back(std::move(desktop));
    table.generations.push_back(1);
    return *table.records[0];
}

// Takes ownership of the record, gives it a slot and a handle, and counts it in its thread's
// queue. The window is not yet in any list of children: CreateEx links it next, under the same
// lock.
HWND AllocateRecord(std::unique_ptr<WindowRecord> record)
{
    HandleTable& table = Table();
    Desktop();  // slot 0 first
    uint32_t index;
    // A reused slot had its generation raised when it was freed, so the new handle differs from
    // the one its last window had. A new slot starts in generation 1.
    if (!table.freeSlots.empty()) {
        index = table.freeSlots.back();
        table.freeSlots.pop_back();
    } else {
        index = static_cast<uint32_t>(table.records.size());
        table.records.emplace_back();
        table.generations.push_back(1);
    }
    record->handle = MakeHandle(index, table.generations[index]);
    if (record->queue)
        ++record->queue->windows;
    // Copied out first, because the record pointer is null after the move on the next line.
    const HWND handle = record->handle;
    table.records[index] = std::move(record);
    return handle;
}

// Expects a handle that still resolves: the slot is taken from the low half without a check of the
// generation. The window must already be out of its parent's list, grid and index, since the grid
// and the index point at the record that is deleted here.
void FreeRecord(HWND hwnd)
{
    HandleTable& table = Table();
    const uint32_t index = static_cast<uint32_t>((hwnd.Value() & 0xFFFFFFFF) - 1);
    if (const auto& queue = table.records[index]->queue)
        --queue->windows;
    table.records[index].reset();
    ++table.generations[index];
    table.freeSlots.push_back(index);
}

// Looked for from both ends at once: a window just made stands at the bottom, and
// windows taken down in the order they were made stand at the top when they go.
void RemoveFromList(std::deque<HWND>& list, HWND hwnd)
{
    // The unseen part is [front, back), and each pass looks at one window from either end, so the
    // cost follows the distance to the nearer end. In a list of 5 with the window at index 3, the
    // first pass looks at 0 and 4, the second at 1 and 3. A handle that is not in the list changes
    // nothing.
    size_t front = 0;
    size_t back = list.size();
    while (front < back) {
        if (list[front] == hwnd) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(front));
            return;
        }
        --back;
        if (list[back] == hwnd) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(back));
            return;
        }
        ++front;
    }
}

// Children of a parent with fewer than this are walked in a list, not kept in a grid.
constexpr size_t kChildGridMin = 48;
// An update region or a bare area past this many rectangles becomes its bounding
// rectangle: unions over thousands of windows would otherwise grow with each one.
constexpr int kMaxRegionRects = 64;

// The parents with a bare area waiting in their `exposed` region. They are kept as handles, so one
// destroyed in the meantime just fails to resolve in FlushAllExposed.
std::vector<HWND>& ExposedParents()
{
    static std::vector<HWND> parents;
    return parents;
}

// Finds the entries a rectangle is filed with: the `big` list when either side is longer than
// kBigSide, else the one cell that holds its top left corner. Without `create` the answer is null
// when that cell does not exist, so a removal does not leave empty cells behind.
std::vector<ChildGrid::Entry>* GridCellOf(ChildGrid& grid, const QRect& rect, bool create)
{
    if (rect.width() > ChildGrid::kBigSide || rect.height() > ChildGrid::kBigSide)
        return &grid.big;
    // Rounded down, not towards zero, so that negative coordinates get cells of their own. If a
    // cell were 100 wide, -1 would fall in cell -1 and 0 in cell 0; plain integer division would
    // put both in cell 0.
    const auto cellOf = [](int v) { return static_cast<int64_t>(std::floor(double(v) / ChildGrid::kCell)); };
    const uint64_t key = ChildGridKey(cellOf(rect.left()), cellOf(rect.top()));
    if (create)
        return &grid.cells[key];
    const auto found = grid.cells.find(key);
    return found == grid.cells.end() ? nullptr : &found->second;
}

// The entry copies the child's rectangle, stacking key and visibility, so these must be set before
// the call, and a later change must reach the entry through SetChildRect or ChildEntryChanged.
// Does nothing for a parent that has no grid.
void GridAdd(WindowRecord& parent, WindowRecord& child)
{
    if (!parent.grid)
        return;
    ChildGrid& grid = *parent.grid;
    const QRect rect(child.rect.left, child.rect.top, child.rect.Width(), child.rect.Height());
    std::vector<ChildGrid::Entry>* cell = GridCellOf(grid, rect, true);
    cell->push_back(ChildGrid::Entry{rect, &child, child.zKey, (child.style & WS_VISIBLE) != 0});
    // An entry is filed under its top left corner only, so its rectangle can stick out of its cell
    // to the right and downwards. The reach holds the largest width and height filed so far, which
    // tells how far back a search has to look. Removing an entry does not make it smaller.
    if (cell != &grid.big) {
        grid.reachX = std::max(grid.reachX, rect.width());
        grid.reachY = std::max(grid.reachY, rect.height());
    }
    child.inGrid = true;
    // Kept apart from child.rect: GridRemove needs the rectangle the entry was filed under, even
    // when the child's own has changed since.
    child.gridRect = rect;
}

// Takes out the child's entry, if it has one. The inGrid mark can outlive the grid, because
// StackingKey may drop a grid without visiting the children, so the mark is cleared before the
// parent's grid is looked at.
void GridRemove(WindowRecord& parent, WindowRecord& child)
{
    if (!child.inGrid)
        return;
    child.inGrid = false;
    if (!parent.grid)
        return;
    ChildGrid& grid = *parent.grid;
    std::vector<ChildGrid::Entry>* cell = GridCellOf(grid, child.gridRect, false);
    if (!cell)
        return;
    const auto found =
        std::find_if(cell->begin(), cell->end(), [&](const ChildGrid::Entry& e) { return e.record == &child; });
    if (found == cell->end())
        return;
    *found = cell->back();
    // The last entry has been copied over the removed one, so nothing has to shift. The order
    // inside a cell therefore says nothing about stacking; that is read from the entries' zKey.
    cell->pop_back();
    // A cell left empty is dropped, or the map would keep growing as children move about. The
    // `big` list is a member of the grid and stays.
    if (cell->empty() && cell != &grid.big)
        grid.cells.erase(ChildGridKey(static_cast<int64_t>(std::floor(double(child.gridRect.left()) / ChildGrid::kCell)),
                                      static_cast<int64_t>(std::floor(double(child.gridRect.top()) / ChildGrid::kCell))));
}

// Inserts a top-level window at the top of its band (topmost windows above the rest).
// The windows it owns stay above it in their order: an owner brought to the top brings
// them along, so a modal dialog is never hidden under the page that opened it.
void InsertTopLevel(HWND hwnd, bool topmost)
{
    // Position 0 is the top of the screen. A topmost window starts there; another one starts under
    // the topmost windows at the head of the list.
    auto& list = Desktop().children;
    auto it = list.begin();
    if (!topmost) {
        while (it != list.end()) {
            WindowRecord* other = Find(*it);
            if (!other || !(other->exStyle & WS_EX_TOPMOST))
                break;
            ++it;
        }
    }
    // A window a modal loop holds goes no higher than just under that loop's window:
    // the dialog stays in front of every window it holds, whoever brings one forward.
    if (const WindowRecord* r = Find(hwnd); r && !r->modalHolds.empty()) {
        // The window itself is left out of the search, since it may be a modal holder too and
        // cannot be placed under itself.
        const HWND holder = NewestModalHolder(hwnd);
        const WindowRecord* holderRecord = Find(holder);
        // A holder that this window owns needs no care here: the step for owned windows below puts
        // it back above its owner.
        if (holderRecord && !OwnedBy(*holderRecord, hwnd)) {
            const auto at = std::find(list.begin(), list.end(), holder);
            // This can only move the place further down. A holder that stands above the start of
            // the band leaves the place as it is, so a normal window does not climb among the
            // topmost ones.
            if (at != list.end() && at >= it)
                it = at + 1;
        }
    }
    // Inserting into a deque invalidates its iterators, so the place is taken again from the
    // result.
    it = list.insert(it, hwnd);
    ChildOrderChanged(Desktop());
    // Windows owned by this one, directly or through other owners, are lifted out from below it
    // and put back just above it in the same order. With [A, D] on screen and D owned by B,
    // inserting B gives [B, A, D], then [B, A], then [D, B, A].
    std::vector<HWND> owned;
    for (auto below = it + 1; below != list.end();) {
        const WindowRecord* other = Find(*below);
        if (other && OwnedBy(*other, hwnd)) {
            owned.push_back(*below);
            below = list.erase(below);
        } else {
            ++below;
        }
    }
    if (!owned.empty())
        list.insert(std::find(list.begin(), list.end(), hwnd), owned.begin(), owned.end());
}

// Changes bits of a style field (GWL_STYLE or GWL_EXSTYLE); a changed style applies
// the SetWindowPos flags when there are any. FALSE when nothing changed.
BOOL ModifyStyleField(HWND hwnd, int field, DWORD remove, DWORD add, UINT swpFlags)
{
    if (!IsWindow(hwnd))
        return FALSE;
    const DWORD old = static_cast<DWORD>(GetWindowLong(hwnd, field));
    // Bits are removed first and added second, so a bit named in both ends up set: 0110 with 0010
    // removed and 0011 added becomes 0111.
    const DWORD updated = (old & ~remove) | add;
    if (updated == old)
        return FALSE;
    SetWindowLong(hwnd, field, static_cast<intptr_t>(updated));
    // The extra flags hold size, place, order and activation as they are, so the zeros are not
    // used and what takes effect is what the caller asked for, such as SWP_FRAMECHANGED.
    if (swpFlags)
        SetWindowPos(hwnd, HWND(), 0, 0, 0, 0, swpFlags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

}  // namespace

// Guards the handle table, the window tree and the records' fields. It is recursive, so a function
// that holds it can call another that takes it. The functions here that change a window let the
// guard's scope end before they send its messages, so window procedures do not run under a lock
// taken here.
std::recursive_mutex& WindowLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// The desktop is a record like a window's and holds the top-level windows as its children, front
// one first. Much of the code compares addresses with it to leave it out. The reference stays good
// because slot 0 is not freed: DestroyWindow refuses the desktop.
WindowRecord& Desktop()
{
    static WindowRecord& desktop = CreateDesktopRecord();
    return desktop;
}

// Turns a handle into its record, or null for a null handle, a slot that does not exist or a
// window already destroyed. The pointer holds only as long as the window does, so code that lets
// go of the lock and sends a message has to look the handle up again afterwards.
WindowRecord* Find(HWND hwnd)
{
    const uint64_t value = hwnd.Value();
    const uint64_t low = value & 0xFFFFFFFF;
    if (low == 0)
        return nullptr;
    HandleTable& table = Table();
    // Makes sure that slot 0 is filled before the table is read, also when this is the first call
    // of all.
    Desktop();
    const uint64_t index = low - 1;
    if (index >= table.records.size())
        return nullptr;
    // A window destroyed in slot 3 during generation 1 leaves that slot in generation 2; the old
    // handle still says 1 and is refused here, even with a new window in the slot.
    if (table.generations[index] != (value >> 32))
        return nullptr;
    return table.records[index].get();
}

namespace {

// The sibling chain is kept for the children of windows; the desktop's own list is
// short and ordered in place (InsertTopLevel), and its windows are looked for in it.
bool KeepsSiblingChain(const WindowRecord& parent)
{
    return &parent != &Desktop();
}

// Puts the child in its parent's chain after `before` (null: at the top).
void LinkChild(WindowRecord& parent, WindowRecord& child, WindowRecord* before)
{
    if (!KeepsSiblingChain(parent))
        return;
    // Without `before`, the child goes in front of the present first child. The neighbour is read
    // before the links are changed, because the lines below overwrite the fields it comes from.
    const HWND next = before ? before->nextSibling : parent.firstChild;
    child.prevSibling = before ? before->handle : HWND();
    child.nextSibling = next;
    if (before)
        before->nextSibling = child.handle;
    else
        parent.firstChild = child.handle;
    if (WindowRecord* n = Find(next))
        n->prevSibling = child.handle;
    else
        parent.lastChild = child.handle;
}

// Joins the child's neighbours to each other and clears its own links. The ends of the chain are
// moved only when they name this child, so unlinking a child that is not in the chain leaves the
// parent's first and last child alone.
void UnlinkChild(WindowRecord& parent, WindowRecord& child)
{
    if (!KeepsSiblingChain(parent))
        return;
    if (WindowRecord* p = Find(child.prevSibling))
        p->nextSibling = child.nextSibling;
    else if (parent.firstChild == child.handle)
        parent.firstChild = child.nextSibling;
    if (WindowRecord* n = Find(child.nextSibling))
        n->prevSibling = child.prevSibling;
    else if (parent.lastChild == child.handle)
        parent.lastChild = child.prevSibling;
    child.nextSibling = HWND();
    child.prevSibling = HWND();
}

// The child enters or leaves its parent's identifier index (when the parent has one);
// its stacking key is in order with its siblings' when it enters.
void IndexChildId(WindowRecord& parent, WindowRecord& child)
{
    if (parent.ids)
        parent.ids->byId[child.id].insert(&child);
}

void UnindexChildId(WindowRecord& parent, WindowRecord& child)
{
    if (!parent.ids)
        return;
    const auto found = parent.ids->byId.find(child.id);
    if (found == parent.ids->byId.end())
        return;
    auto& same = found->second;
    auto at = same.find(&child);
    // The set is searched by the order of the stacking keys, so a child whose key has changed
    // since it entered may be missed. The second search goes by address and finds it regardless.
    if (at == same.end())
        at = std::find(same.begin(), same.end(), &child);
    if (at != same.end())
        same.erase(at);
    // Identifiers with no child left are dropped, so the index does not fill up with empty sets.
    if (same.empty())
        parent.ids->byId.erase(found);
}

}  // namespace

// Enters the child in the parent's list, key range, sibling chain, identifier index and grid. The
// key comes before the last two, because the index is ordered by it and the grid entry copies it.
void AddChildAtBottom(WindowRecord& parent, WindowRecord& child)
{
    const bool first = parent.children.empty();
    parent.children.push_back(child.handle);
    // Keys grow downwards: the first child gets 0, the next at the bottom 1, and one added at the
    // top -1. Neither end has to number the other children again.
    child.zKey = first ? 0 : parent.zBottom + 1;
    parent.zBottom = child.zKey;
    if (first)
        parent.zTop = child.zKey;
    LinkChild(parent, child, Find(parent.lastChild));
    IndexChildId(parent, child);
    GridAdd(parent, child);
}

// The mirror of AddChildAtBottom: the new key is one less than the smallest in use, so no sibling
// has to be given a new one.
void AddChildAtTop(WindowRecord& parent, WindowRecord& child)
{
    const bool first = parent.children.empty();
    parent.children.push_front(child.handle);
    child.zKey = first ? 0 : parent.zTop - 1;
    parent.zTop = child.zKey;
    if (first)
        parent.zBottom = child.zKey;
    LinkChild(parent, child, nullptr);
    IndexChildId(parent, child);
    GridAdd(parent, child);
}

// Puts the child directly under `after`. A handle that is not in the list, or is the last one,
// sends the child to the bottom. The child must already be out of the list, as SetWindowPos sees
// to with RemoveChild.
void InsertChildAfter(WindowRecord& parent, WindowRecord& child, HWND after)
{
    auto& list = parent.children;
    const auto it = std::find(list.begin(), list.end(), after);
    if (it == list.end() || it + 1 == list.end()) {
        AddChildAtBottom(parent, child);
        return;
    }
    list.insert(it + 1, child.handle);
    // There is no whole number between two neighbouring keys, so the keys are only marked as out
    // of order here. The next StackingKey call numbers the children afresh, and many insertions in
    // a row cost one numbering.
    parent.zKeysValid = false;
    // The child's key is out of order until the keys are numbered again.
    parent.ids.reset();
    LinkChild(parent, child, Find(after));
    GridAdd(parent, child);
}

// Undoes what the Add functions did, while the child's key and identifier are still the ones it
// was entered with. The record itself lives on: SetParent and SetWindowPos enter it again
// somewhere else, and DestroyWindow frees it.
void RemoveChild(WindowRecord& parent, WindowRecord& child)
{
    GridRemove(parent, child);
    UnindexChildId(parent, child);
    UnlinkChild(parent, child);
    // A parent on its way out keeps the list (its handles no longer resolve): taking
    // each child out of it would cost the children squared.
    if (!parent.destroying)
        RemoveFromList(parent.children, child.handle);
}

// The index files a child under its identifier, so the child has to leave before the identifier
// changes and enter again after. Writing child.id directly would leave it filed under the old
// number.
void SetChildId(WindowRecord& child, UINT id)
{
    WindowRecord* parent = (child.style & WS_CHILD) ? Find(child.parent) : nullptr;
    if (parent)
        UnindexChildId(*parent, child);
    child.id = id;
    if (parent)
        IndexChildId(*parent, child);
}

// The uppermost child with this identifier, or null. The desktop has no index and its list is
// walked from the top; for other parents the index is built on the first question and from then on
// kept up by the functions that add and remove children.
WindowRecord* ChildWithId(WindowRecord& parent, UINT id)
{
    if (&parent == &Desktop()) {
        for (HWND h : parent.children)
            if (WindowRecord* c = Find(h); c && c->id == id)
                return c;
        return nullptr;
    }
    // Called for its side effect of numbering the children when their keys are out of order; the
    // key it returns is of no use here. It has to come before the index is built, since changing
    // keys inside an ordered set would break its order.
    StackingKey(parent, parent);  // the keys the index orders by are in order
    if (!parent.ids) {
        parent.ids = std::make_unique<ChildIdIndex>();
        for (HWND h : parent.children)
            if (WindowRecord* c = Find(h))
                parent.ids->byId[c->id].insert(c);
    }
    const auto found = parent.ids->byId.find(id);
    return found == parent.ids->byId.end() || found->second.empty() ? nullptr : *found->second.begin();
}

// The child's place among its siblings as a number: the smaller, the nearer to the top. Reading
// zKey directly is not enough after InsertChildAfter, which leaves the keys out of order until
// this function numbers them again.
int64_t StackingKey(WindowRecord& parent, WindowRecord& child)
{
    if (!parent.zKeysValid) {
        int64_t key = 0;
        for (HWND h : parent.children)
            if (WindowRecord* c = Find(h))
                c->zKey = key++;
        parent.zTop = 0;
        // One past the last key given out. The next child at the bottom then gets a number one
        // higher still, and the gap does no harm because only the order of keys counts.
        parent.zBottom = key;
        // Set before the grid is made again: EnsureChildGrid calls this function, which would
        // otherwise start numbering once more and not come to an end.
        parent.zKeysValid = true;
        if (parent.grid) {
            // The entries carry the keys: the grid is made again with the new ones.
            parent.grid.reset();
            EnsureChildGrid(parent);
        }
    }
    return child.zKey;
}

// Brings the copy in the parent's grid up to date after the child's visibility or key has changed.
// ShowWindow and DestroyWindow call it right after changing WS_VISIBLE; without it, painting would
// go on treating a hidden child as covering its siblings.
void ChildEntryChanged(WindowRecord& child)
{
    if (!child.inGrid || !(child.style & WS_CHILD))
        return;
    WindowRecord* parent = Find(child.parent);
    if (!parent || !parent->grid)
        return;
    if (std::vector<ChildGrid::Entry>* cell = GridCellOf(*parent->grid, child.gridRect, false))
        for (ChildGrid::Entry& entry : *cell)
            if (entry.record == &child) {
                entry.zKey = child.zKey;
                entry.visible = (child.style & WS_VISIBLE) != 0;
                return;
            }
}

// The way to change a child's rectangle once it may be in a grid: the entry is taken out, the
// rectangle changed, and a new entry filed under the new place. An unchanged rectangle skips the
// grid work, and a parent being destroyed gets no new entry.
void SetChildRect(WindowRecord& child, const RECT& rect)
{
    const bool same = child.rect.left == rect.left && child.rect.top == rect.top && child.rect.right == rect.right &&
                      child.rect.bottom == rect.bottom;
    WindowRecord* parent = (child.style & WS_CHILD) && !same ? Find(child.parent) : nullptr;
    if (parent)
        GridRemove(*parent, child);
    child.rect = rect;
    if (parent && !parent->destroying)
        GridAdd(*parent, child);
}

// Builds the grid once a parent has kChildGridMin children or more; below that, and for the
// desktop, it does nothing. A grid already there is kept even when the number of children falls
// under the limit later.
void EnsureChildGrid(WindowRecord& parent)
{
    if (parent.grid || parent.children.size() < kChildGridMin || &parent == &Desktop())
        return;
    StackingKey(parent, parent);  // the keys the entries copy are in order
    parent.grid = std::make_unique<ChildGrid>();
    // A child is entered only if it names this parent as its own, so the list and the child's own
    // link have to agree.
    for (HWND h : parent.children)
        if (WindowRecord* c = Find(h); c && (c->style & WS_CHILD) && c->parent == parent.handle)
            GridAdd(parent, *c);
}

void FlushExposed(WindowRecord& parent)
{
    if (parent.exposed.isEmpty())
        return;
    // The region is taken out and emptied before the invalidation, so an area laid bare in the
    // meantime starts a new region and is not wiped out afterwards.
    const QRegion bare = std::move(parent.exposed);
    parent.exposed = QRegion();
    InvalidateRecord(parent, bare, true, true);
}

void FlushAllExposed()
{
    auto& parents = ExposedParents();
    if (parents.empty())
        return;
    // The list is taken over whole and left empty, so a parent that gets a new bare area during
    // the loop can put itself on the list again without disturbing the loop.
    const std::vector<HWND> waiting = std::move(parents);
    parents.clear();
    for (HWND hwnd : waiting)
        if (WindowRecord* r = Find(hwnd))
            FlushExposed(*r);
}

// A visible child taken down leaves its area bare in its parent (parent-client
// coordinates); it is invalidated with the children under it before anyone next asks
// about update regions or paints. A parent on its way out needs nothing.
void ExposeInParent(WindowRecord& parent, const RECT& area)
{
    if (parent.destroying)
        return;
    // Listed when its region goes from empty to not empty, so a parent losing a thousand children
    // between two flushes is not listed a thousand times.
    if (parent.exposed.isEmpty())
        ExposedParents().push_back(parent.handle);
    parent.exposed += QRect(area.left, area.top, area.Width(), area.Height());
    // The bounding rectangle can cover more than what was laid bare. That costs some extra
    // painting but leaves out no bare part.
    if (parent.exposed.rectCount() > kMaxRegionRects)
        parent.exposed = QRegion(parent.exposed.boundingRect());
    NotePaintPending(parent);
    if (parent.queue)
        parent.queue->Wake();
}

int MaxRegionRects()
{
    return kMaxRegionRects;
}

// Popups and owned windows count as top-level too: what matters is the missing WS_CHILD, not
// whether there is an owner.
bool IsTopLevel(const WindowRecord& r)
{
    return !(r.style & WS_CHILD) && &r != &Desktop();
}

// The client area measured from the window's own top left corner: frame, caption and scroll bars
// are taken off the window's size. With a border of 1, a caption of 20 and scroll bars of 13, a
// 200 x 100 top-level window with a caption and a vertical bar gets (1, 21) to (186, 99).
RECT ClientRectInWindow(const WindowRecord& r)
{
    const ScreenProfile& p = GetScreenProfile();
    int frame = 0;
    if (r.style & (WS_BORDER | WS_DLGFRAME))
        frame += p.borderWidth;
    if (r.exStyle & WS_EX_CLIENTEDGE)
        frame += p.edgeWidth;
    // WS_CAPTION consists of more than one bit, the border among them, so a bare "and" would take
    // a window with just a border for one with a caption. Children get no caption height even with
    // the style set.
    int caption = (r.style & WS_CAPTION) == WS_CAPTION && IsTopLevel(r) ? p.captionHeight : 0;
    RECT client{frame, frame + caption, r.rect.Width() - frame, r.rect.Height() - frame};
    if (r.style & WS_VSCROLL)
        client.right -= p.scrollBarSize;
    if (r.style & WS_HSCROLL)
        client.bottom -= p.scrollBarSize;
    // A window smaller than its own frame gets an empty client area, not one with a negative width
    // or height.
    client.right = std::max(client.left, client.right);
    client.bottom = std::max(client.top, client.bottom);
    return client;
}

// A child's rectangle is relative to its parent's client area, so this function and
// ClientOriginOnScreen call each other up the tree until they meet a window that is not a child.
// If the parent no longer resolves, the rectangle is taken as screen coordinates.
POINT WindowOriginOnScreen(const WindowRecord& r)
{
    if (!(r.style & WS_CHILD) || !r.parent)
        return POINT{r.rect.left, r.rect.top};
    WindowRecord* parent = Find(r.parent);
    if (!parent)
        return POINT{r.rect.left, r.rect.top};
    POINT origin = ClientOriginOnScreen(*parent);
    return POINT{origin.x + r.rect.left, origin.y + r.rect.top};
}

POINT ClientOriginOnScreen(const WindowRecord& r)
{
    if (&r == &Desktop())
        return POINT{0, 0};
    POINT origin = WindowOriginOnScreen(r);
    RECT client = ClientRectInWindow(r);
    return POINT{origin.x + client.left, origin.y + client.top};
}

// Follows the chain of owners upwards, so an owner's owner counts as well; the window itself does
// not. The limit of 64 steps ends the walk even if the owners should form a ring.
bool OwnedBy(const WindowRecord& window, HWND owner)
{
    const WindowRecord* r = &window;
    for (size_t depth = 0; r && r->owner && depth < 64; ++depth) {
        if (r->owner == owner)
            return true;
        r = Find(r->owner);
    }
    return false;
}

std::vector<HWND>& ModalHolders()
{
    static std::vector<HWND> holders;
    return holders;
}

// The holder entered last that is visible and enabled, other than `except`; null when there is
// none. Holders that have been destroyed stay in the list without effect, because their handles do
// not resolve.
HWND NewestModalHolder(HWND except)
{
    const std::vector<HWND>& holders = ModalHolders();
    for (auto it = holders.rbegin(); it != holders.rend(); ++it) {
        const WindowRecord* r = Find(*it);
        if (r && *it != except && (r->style & WS_VISIBLE) && !(r->style & WS_DISABLED))
            return *it;
    }
    return HWND();
}

// Climbs through the parents to the window that has a surface of its own. The result is null when
// a parent on the way no longer resolves, so callers have to test it; a window that is not a child
// is its own answer.
WindowRecord* TopLevelOf(WindowRecord& r)
{
    WindowRecord* current = &r;
    while (current && (current->style & WS_CHILD) && current->parent)
        current = Find(current->parent);
    return current;
}

// A window can be seen only if it and its parents up to the top-level window have WS_VISIBLE.
// Owners are not asked, and a chain broken by a parent that no longer resolves counts as hidden.
bool VisibleChain(const WindowRecord& r)
{
    const WindowRecord* current = &r;
    while (current) {
        if (!(current->style & WS_VISIBLE))
            return false;
        if (!(current->style & WS_CHILD) || !current->parent)
            return true;
        current = Find(current->parent);
    }
    return false;
}

// Painting goes to the top-level window's surface, whose (0, 0) is that window's outer corner,
// frame included. With the top-level window at (50, 40) and this client area at (60, 75) on the
// screen, the origin in the surface is (10, 35).
POINT ClientOriginInSurface(WindowRecord& r)
{
    WindowRecord* top = TopLevelOf(r);
    POINT origin = ClientOriginOnScreen(r);
    if (top)
        return POINT{origin.x - top->rect.left, origin.y - top->rect.top};
    return origin;
}

// Keeps the width and cuts rows until the picture holds no more than kMaxSurfacePixels, with at
// least one row left. If the limit were 1,000,000 pixels, 2000 x 800 would become 2000 x 500. The
// product is not computed, so huge sizes do not overflow.
QSize CappedPictureSize(int width, int height)
{
    const QSize wanted(std::max(1, width), std::max(1, height));
    const int64_t rowsThatFit = std::max<int64_t>(1, kMaxSurfacePixels / wanted.width());
    return QSize(wanted.width(), static_cast<int>(std::min<int64_t>(wanted.height(), rowsThatFit)));
}

namespace {

// Tells of a surface smaller than the window once in the surface's life; otherwise a window
// resized again and again would fill the diagnostics with the same complaint.
void ReportSurfaceCut(Surface& surface, QSize wanted, QSize made)
{
    if (made == wanted || surface.reported)
        return;
    surface.reported = true;
    const std::string told = "window surface of " + std::to_string(wanted.width()) + " x " +
                             std::to_string(wanted.height()) + " pixels cannot be made: drawn at " +
                             std::to_string(made.width()) + " x " + std::to_string(made.height()) + "\n";
    platform::WriteDiagnostic(told);
}

}  // namespace

// Records the new size but makes no pixels yet: the old image is let go and `blank` asks
// SurfaceImage to make one when it is first needed. A window that is made or resized without being
// drawn thus costs no picture memory.
void MakeSurfaceImage(Surface& surface, int width, int height)
{
    const QSize wanted(std::max(1, width), std::max(1, height));
    if (surface.madeFor == wanted)
        return;
    surface.madeFor = wanted;
    surface.size = CappedPictureSize(width, height);
    surface.image = QImage();
    surface.blank = true;
    ReportSurfaceCut(surface, wanted, surface.size);
}

// Makes the image on the first call after MakeSurfaceImage and hands out the same one afterwards.
// When the memory cannot be had, a single pixel takes its place and the cut is reported, so
// callers get a real image and must go by surface.size, not by the window's size.
QImage& SurfaceImage(Surface& surface)
{
    if (!surface.blank)
        return surface.image;
    surface.blank = false;
    QImage image(surface.size, QImage::Format_RGB32);
    if (image.isNull()) {
        surface.size = QSize(1, 1);
        image = QImage(surface.size, QImage::Format_RGB32);
        ReportSurfaceCut(surface, surface.madeFor, surface.size);
    }
    image.fill(Qt::white);
    surface.image = std::move(image);
    return surface.image;
}

void EnsureSurfaceSize(WindowRecord& top)
{
    if (!top.surface)
        return;
    // Compared with the size it was made for, not the image's own: a cut surface would
    // otherwise be made again, and the window repainted, on every paint.
    if (top.surface->madeFor == QSize(std::max(1, top.rect.Width()), std::max(1, top.rect.Height())))
        return;
    MakeSurfaceImage(*top.surface, top.rect.Width(), top.rect.Height());
    // The new image starts out white, so the frame and the whole area have to be drawn again; what
    // was on the old surface is gone.
    MarkFrameDirty(top);
    top.invalid = QRegion(0, 0, top.surface->size.width(), top.surface->size.height());
    top.erasePending = true;
    NotePaintPending(top);
}

QRegion PaintableRegion(WindowRecord& r, bool clipChildren, bool wholeWindow)
{
    return PaintableRegion(r, clipChildren, wholeWindow, nullptr);
}

QRegion PaintableRegion(WindowRecord& r, bool clipChildren, bool wholeWindow, const QRegion* limit)
{
    WindowRecord* top = TopLevelOf(r);
    if (!top)
        return QRegion();
    // The region is worked out in the coordinates of the top-level window's surface, while `limit`
    // and the children's rectangles are in the window's client coordinates and are shifted by this
    // origin.
    const POINT origin = ClientOriginInSurface(r);
    RECT client = ClientRectInWindow(r);
    QRegion region(origin.x, origin.y, client.Width(), client.Height());
    if (wholeWindow) {
        region = QRegion(origin.x - client.left, origin.y - client.top, r.rect.Width(), r.rect.Height());
    }
    if (limit)
        region &= limit->translated(origin.x, origin.y);
    // Only children and siblings over what is left cut it, and they are looked for near
    // it only (the parent's grid), so a paint costs the windows near it, not all of them.
    if (clipChildren && !region.isEmpty()) {
        const QRect area = region.boundingRect().translated(-origin.x, -origin.y);
        // The bounding rectangle of what is still uncovered, in client coordinates. It shrinks as
        // children are taken out, so later ones can be passed over by a cheap rectangle test
        // before any work on the region.
        QRect left = area;
        VisitChildEntriesNear(r, area, [&](const ChildGrid::Entry& c) {
            // Transparent children let their parent paint beneath them.
            if (!c.visible || !RectsMeet(c.rect, left) || (c.record->exStyle & WS_EX_TRANSPARENT))
                return true;
            region -= c.rect.translated(origin.x, origin.y);
            left = region.boundingRect().translated(-origin.x, -origin.y);
            // Once the children cover everything, there is no need to look at the rest.
            return !left.isEmpty();
        });
    }
    // Clip to every ancestor's client area and remove the siblings above each level.
    WindowRecord* current = &r;
    while ((current->style & WS_CHILD) && current->parent && !region.isEmpty()) {
        WindowRecord* parent = Find(current->parent);
        if (!parent)
            break;
        // Each round works in this parent's client coordinates, where the siblings' rectangles are
        // given, and then moves one level up with `current`. A window is therefore also cut by
        // whatever lies above its parent, and so on up to the top-level window.
        const POINT parentOrigin = ClientOriginInSurface(*parent);
        const RECT parentClient = ClientRectInWindow(*parent);
        region &= QRegion(parentOrigin.x, parentOrigin.y, parentClient.Width(), parentClient.Height());
        if (region.isEmpty())
            break;
        // The siblings above that meet it, nearest above first: among many overlapping
        // windows those cover most of it, and what is left soon meets no other.
        const int64_t key = StackingKey(*parent, *current);
        const QRect area = region.boundingRect().translated(-parentOrigin.x, -parentOrigin.y);
        // Kept between calls so that painting does not allocate each time; it is emptied first,
        // because it still holds what the last round found.
        thread_local std::vector<std::pair<int64_t, QRect>> above;
        above.clear();
        VisitChildEntriesNear(*parent, area, [&](const ChildGrid::Entry& s) {
            if (s.record != current && s.zKey < key && s.visible && RectsMeet(s.rect, area))
                above.emplace_back(s.zKey, s.rect);
            return true;
        });
        // The nearest few are taken first (a heap gives them without sorting them all);
        // the rest then mostly fall beside what is left.
        const auto nearer = [](const auto& a, const auto& b) { return a.first < b.first; };
        // A sibling above has a smaller key than the window, and the nearest has the largest of
        // those, which is the one a heap with this order hands out first. With siblings at keys 2,
        // 5 and 7 above a window at 9, they come as 7, 5, 2.
        std::make_heap(above.begin(), above.end(), nearer);
        QRect left = region.boundingRect().translated(-parentOrigin.x, -parentOrigin.y);
        auto end = above.end();
        for (int taken = 0; taken < 16 && end != above.begin() && !left.isEmpty(); ++taken) {
            std::pop_heap(above.begin(), end, nearer);
            --end;
            if (RectsMeet(end->second, left)) {
                region -= end->second.translated(parentOrigin.x, parentOrigin.y);
                left = region.boundingRect().translated(-parentOrigin.x, -parentOrigin.y);
            }
        }
        // What is left of the heap, from its start to `end`, is taken in no special order; the
        // outcome is the same, since subtracting rectangles gives one region whatever the order.
        for (auto it = above.begin(); it != end && !left.isEmpty(); ++it) {
            if (RectsMeet(it->second, left)) {
                region -= it->second.translated(parentOrigin.x, parentOrigin.y);
                left = region.boundingRect().translated(-parentOrigin.x, -parentOrigin.y);
            }
        }
        current = parent;
    }
    return region;
}

// Puts the window on its thread's list of windows to paint. The paintQueued mark keeps it from
// being listed twice while it waits.
void NotePaintPending(WindowRecord& r)
{
    if (r.paintQueued || !r.queue)
        return;
    r.paintQueued = true;
    r.queue->paintCandidates.push_back(r.handle);
}

// Walks the window and everything below it with a stack of its own, not by recursion, so deep
// trees do not use up the thread's stack. Only windows with a dirty frame or an invalid area are
// noted.
void NotePaintPendingTree(WindowRecord& r)
{
    std::vector<WindowRecord*> stack{&r};
    while (!stack.empty()) {
        WindowRecord* current = stack.back();
        stack.pop_back();
        if (current->frameDirty || !current->invalid.isEmpty())
            NotePaintPending(*current);
        for (HWND child : current->children)
            if (WindowRecord* c = Find(child))
                stack.push_back(c);
    }
}

}  // namespace detail

using namespace detail;

// Lets the free functions change a Window's handle when the window is destroyed or its object is
// swapped, without making m_hWnd open to everyone.
struct WindowAccess {
    static void ClearHandle(Window& window) { window.m_hWnd = HWND(); }
    static void SetHandle(Window& window, HWND hwnd) { window.m_hWnd = hwnd; }
};

// ---- Window ----

Window::Window() = default;

Window::~Window()
{
    const platform::RunEndNoUnwinding noUnwinding;
    if (m_hWnd && !DestroyWindow()) {
        // Destroyed away from its window's thread: the window stays until its thread
        // destroys it, but no longer calls into this object.
        Guard guard(WindowLock());
        if (WindowRecord* r = Find(m_hWnd); r && r->object == this)
            r->object = nullptr;
    }
}

// The object behind a handle, or null. The owner's thread id is read under the lock, but the
// thread check is made after the lock is released.
Window* Window::FromHandle(HWND hwnd)
{
    Window* object = nullptr;
    ThreadId owner = 0;
    {
        Guard guard(WindowLock());
        WindowRecord* r = Find(hwnd);
        if (r == nullptr)
            return nullptr;
        object = r->object;
        owner = r->queue ? r->queue->id : 0;
    }
    // The object is its thread's: others reach it through messages.
    if (object != nullptr)
        CheckOwnerThread(owner, "window");
    return object;
}

// Makes the window in two stages: first the record is built and linked under the lock, then
// WM_NCCREATE, WM_CREATE, WM_SIZE and WM_MOVE are sent without it. An object that already has a
// window refuses. For a child, `parent` is the parent; for another window it names the owner and
// may be null.
bool Window::CreateEx(DWORD exStyle, const CString& className, const CString& text, DWORD style,
                      const RECT& rect, HWND parent, UINT id)
{
    if (m_hWnd)
        return false;
    auto queue = CurrentQueue();
    HWND hwnd;
    bool visible = (style & WS_VISIBLE) != 0;
    {
        Guard guard(WindowLock());
        auto record = std::make_unique<WindowRecord>();
        record->object = this;
        record->className = className;
        record->text = text;
        record->style = style;
        record->exStyle = exStyle;
        record->id = id;
        // Width and height are worked out in 64 bits, since the difference of two far-apart
        // coordinates, such as 2000000000 and -2000000000, does not fit an int.
        record->rect = ClampedRect(rect.left, rect.top, int64_t{rect.right} - rect.left, int64_t{rect.bottom} - rect.top);
        record->queue = queue;
        if (style & WS_CHILD) {
            WindowRecord* parentRecord = Find(parent);
            if (!parentRecord)
                return false;
            record->parent = parent;
        } else if (parent) {
            WindowRecord* ownerRecord = Find(parent);
            if (!ownerRecord)
                return false;
            // The owner is raised to its top-level window: naming a button as the parent of a
            // dialog makes the page around the button the owner.
            ownerRecord = TopLevelOf(*ownerRecord);
            record->owner = ownerRecord ? ownerRecord->handle : HWND();
        }
        if (!(style & WS_CHILD)) {
            // Children draw on the surface of their top-level window, so only a window without
            // WS_CHILD gets one of its own.
            record->surface = std::make_shared<Surface>();
            MakeSurfaceImage(*record->surface, record->rect.Width(), record->rect.Height());
        }
        const bool topmost = (exStyle & WS_EX_TOPMOST) != 0;
        hwnd = AllocateRecord(std::move(record));
        NotePaintPending(*Find(hwnd));  // its frame is still to be drawn
        if (style & WS_CHILD) {
            WindowRecord* parentRecord = Find(parent);
            AddChildAtBottom(*parentRecord, *Find(hwnd));  // new children go to the bottom
            if (exStyle & WS_EX_TRANSPARENT)
                parentRecord->mayHaveTransparentChild = true;
        }
        else
            InsertTopLevel(hwnd, topmost);
        // Set before the first message goes out, so the object's handlers can already use their
        // own handle.
        m_hWnd = hwnd;
    }
    CallWindowProcedure(hwnd, WM_NCCREATE, 0, 0);
    // A handler refuses the window by answering -1. The window is then destroyed in the usual way,
    // so it still gets WM_DESTROY and WM_NCDESTROY, and m_hWnd is null again afterwards.
    if (CallWindowProcedure(hwnd, WM_CREATE, 0, 0) == -1) {
        ::ui::DestroyWindow(hwnd);
        return false;
    }
    RECT client;
    {
        Guard guard(WindowLock());
        // Looked up again because the WM_CREATE handler may have destroyed the window.
        WindowRecord* r = Find(hwnd);
        if (!r)
            return false;
        r->created = true;
        client = ClientRectInWindow(*r);
    }
    CallWindowProcedure(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
    CallWindowProcedure(hwnd, WM_MOVE, 0, MAKELPARAM(rect.left, rect.top));
    if (visible) {
        {
            Guard guard(WindowLock());
            if (WindowRecord* r = Find(hwnd))
                InvalidateRecord(*r, QRegion(0, 0, client.Width(), client.Height()), true, true);
        }
        if (!(style & WS_CHILD))
            SetActiveWindow(hwnd);
        ScreenChanged();
    }
    // The messages above can end the window as well, so success means that it still exists at this
    // point.
    return IsWindow(hwnd) != FALSE;
}

bool Window::DestroyWindow()
{
    return ::ui::DestroyWindow(m_hWnd) != FALSE;
}

LRESULT Window::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(message, wParam, lParam);
}

bool Window::PreTranslateMessage(MSG*)
{
    return false;
}

LRESULT Window::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::ui::DefWindowProc(m_hWnd, message, wParam, lParam);
}

// The default leaves the notification alone, and it goes on to the parent. An object that handles
// its control's own notifications returns true and puts the answer in the last argument.
bool Window::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*)
{
    return false;
}

// Puts this object in place of the one behind an existing window. The former object is remembered
// in `displaced` and loses its handle, so just one object holds the handle at a time. A window
// that already has a displaced object is refused, as there is room for one; so is the desktop.
bool Window::SubclassWindow(HWND hwnd)
{
    if (m_hWnd)
        return false;
    Window* previous = nullptr;
    {
        Guard guard(WindowLock());
        WindowRecord* r = Find(hwnd);
        if (!r || r == &Desktop() || r->displaced || r->object == this)
            return false;
        previous = r->object;
        r->displaced = previous;
        r->object = this;
        if (previous)
            WindowAccess::ClearHandle(*previous);
        m_hWnd = hwnd;
    }
    return true;
}

// Gives the window back to the displaced object along with its handle, or leaves it with no object
// if there was none. Returns null and changes nothing when this object is not the one in charge of
// the window.
HWND Window::UnsubclassWindow()
{
    const HWND hwnd = m_hWnd;
    Guard guard(WindowLock());
    WindowRecord* r = Find(hwnd);
    if (!r || r->object != this)
        return HWND();
    r->object = r->displaced;
    r->displaced = nullptr;
    if (r->object)
        WindowAccess::SetHandle(*r->object, hwnd);
    m_hWnd = HWND();
    return hwnd;
}

LRESULT Window::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::ui::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL Window::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::ui::PostMessage(m_hWnd, message, wParam, lParam);
}

void Window::SetWindowText(const CString& text)
{
    ::ui::SetWindowText(m_hWnd, text);
}

CString Window::GetWindowText() const
{
    return ::ui::GetWindowText(m_hWnd);
}

void Window::MoveWindow(int x, int y, int width, int height, BOOL repaint)
{
    ::ui::MoveWindow(m_hWnd, x, y, width, height, repaint);
}

void Window::MoveWindow(const RECT& rect, BOOL repaint)
{
    ::ui::MoveWindow(m_hWnd, rect.left, rect.top, rect.Width(), rect.Height(), repaint);
}

BOOL Window::ShowWindow(int command)
{
    return ::ui::ShowWindow(m_hWnd, command);
}

BOOL Window::EnableWindow(BOOL enable)
{
    return ::ui::EnableWindow(m_hWnd, enable);
}

RECT Window::GetClientRect() const
{
    RECT rect;
    ::ui::GetClientRect(m_hWnd, &rect);
    return rect;
}

RECT Window::GetWindowRect() const
{
    RECT rect;
    ::ui::GetWindowRect(m_hWnd, &rect);
    return rect;
}

void Window::Invalidate(BOOL erase)
{
    InvalidateRect(m_hWnd, nullptr, erase);
}

void Window::UpdateWindow()
{
    ::ui::UpdateWindow(m_hWnd);
}

HWND Window::SetFocus()
{
    return ::ui::SetFocus(m_hWnd);
}

// Takes the focus for a press of the stylus and tells whether the press may go on. The handle is
// copied first because moving the focus sends messages, and a handler may destroy the window or
// even this object; after SetFocus nothing of `this` is touched.
bool Window::TakeFocusForPress(bool mustHoldFocus)
{
    const HWND self = m_hWnd;
    if (::ui::GetFocus() == self)
        return true;
    ::ui::SetFocus(self);
    return IsWindow(self) && (!mustHoldFocus || ::ui::GetFocus() == self);
}

void Window::SetFont(HFONT font, BOOL redraw)
{
    ::ui::SendMessage(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
}

HFONT Window::GetFont() const
{
    return reinterpret_cast<HFONT>(::ui::SendMessage(m_hWnd, WM_GETFONT, 0, 0));
}

int Window::GetDlgCtrlID() const
{
    return ::ui::GetDlgCtrlID(m_hWnd);
}

HWND Window::GetParent() const
{
    return ::ui::GetParent(m_hWnd);
}

HWND Window::GetDlgItem(int id) const
{
    return ::ui::GetDlgItem(m_hWnd, id);
}

BOOL Window::ModifyStyle(DWORD remove, DWORD add, UINT swpFlags)
{
    return ModifyStyleField(m_hWnd, GWL_STYLE, remove, add, swpFlags);
}

BOOL Window::ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags)
{
    return ModifyStyleField(m_hWnd, GWL_EXSTYLE, remove, add, swpFlags);
}

DWORD Window::GetStyle() const
{
    return static_cast<DWORD>(GetWindowLong(m_hWnd, GWL_STYLE));
}

DWORD Window::GetExStyle() const
{
    return static_cast<DWORD>(GetWindowLong(m_hWnd, GWL_EXSTYLE));
}

BOOL Window::IsWindowVisible() const
{
    return ::ui::IsWindowVisible(m_hWnd);
}

BOOL Window::IsWindowEnabled() const
{
    return ::ui::IsWindowEnabled(m_hWnd);
}

// ---- classes and creation by name ----

namespace {

// The object behind windows made by class name when the class is not registered.
class GenericWindow final : public Window {};

}  // namespace

// A second registration under the same name, whatever its letter case, replaces the first. Windows
// already made are not affected.
void RegisterWindowClass(const CString& className, WindowFactory factory)
{
    Guard guard(WindowLock());
    Factories()[UpperName(className)] = std::move(factory);
}

// Makes a window from a class name: the registered factory supplies the object, and a class nobody
// registered gets a GenericWindow with the default behaviour. The object then belongs to the
// window and is deleted with it.
HWND CreateWindowEx(DWORD exStyle, const CString& className, const CString& text, DWORD style, int x, int y,
                    int width, int height, HWND parent, UINT id)
{
    if (style & WS_CHILD)
        CheckWindowThread(parent, "window");
    RegisterStandardControls();
    WindowFactory factory;
    {
        // The factory is copied out under the lock and called after it, so that a constructor may
        // do as it likes, such as registering classes itself.
        Guard guard(WindowLock());
        auto it = Factories().find(UpperName(className));
        if (it != Factories().end())
            factory = it->second;
    }
    std::unique_ptr<Window> object = factory ? factory() : std::make_unique<GenericWindow>();
    if (!object || !object->CreateEx(exStyle, className, text, style, RECT{x, y, x + width, y + height}, parent, id))
        return HWND();
    const HWND hwnd = object->GetSafeHwnd();
    // Handed to the record after CreateEx has finished. Up to then the local pointer owns the
    // object, so a failed creation deletes it on return.
    Guard guard(WindowLock());
    if (WindowRecord* r = Find(hwnd))
        r->owned = std::move(object);
    return hwnd;
}

// The desktop has a handle that resolves, but it does not count as a window here.
BOOL IsWindow(HWND hwnd)
{
    Guard guard(WindowLock());
    return Find(hwnd) != nullptr && hwnd != Desktop().handle;
}

CString GetClassName(HWND hwnd)
{
    Guard guard(WindowLock());
    WindowRecord* r = Find(hwnd);
    return r ? r->className : CString();
}

// Order of events: the window is hidden, the windows it owns are destroyed, it gets WM_DESTROY,
// its children are destroyed, it gets WM_NCDESTROY, and then the record is freed. Handlers run
// without the lock, so the record is looked up anew after them. FALSE for the desktop, for a
// window of another thread and for one already being destroyed.
BOOL DestroyWindow(HWND hwnd)
{
    CheckWindowThread(hwnd, "window");
    std::vector<HWND> owned;
    std::vector<HWND> children;
    {
        Guard guard(WindowLock());
        WindowRecord* r = Find(hwnd);
        if (!r || r == &Desktop() || r->destroying)
            return FALSE;
        if (r->queue != CurrentQueue())
            return FALSE;  // only the window's own thread destroys it
        // From here on a second DestroyWindow for this window returns at once, and children that
        // go no longer lay bare any area in it or leave its list one by one.
        r->destroying = true;
        if (r->style & WS_VISIBLE) {
            if (r->style & WS_CHILD) {
                if (WindowRecord* parent = Find(r->parent))
                    ExposeInParent(*parent, r->rect);
            }
            r->style &= ~WS_VISIBLE;
            ChildEntryChanged(*r);
            ScreenChanged();
        }
        // Both lists are copies: destroying a window changes the lists it stands in, and the
        // handlers may change them further. A handle in a copy that is gone by its turn simply
        // fails to resolve.
        for (HWND top : Desktop().children) {
            WindowRecord* other = Find(top);
            if (other && other->owner == hwnd)
                owned.push_back(top);
        }
        children.assign(r->children.begin(), r->children.end());
    }
    for (HWND o : owned)
        ::ui::DestroyWindow(o);
    CallWindowProcedure(hwnd, WM_DESTROY, 0, 0);
    for (HWND child : children)
        ::ui::DestroyWindow(child);
    {
        Guard guard(WindowLock());
        ForgetWindowInput(hwnd);
    }
    CallWindowProcedure(hwnd, WM_NCDESTROY, 0, 0);

    // These outlive the record: the queue is still needed to drop the window's messages, and the
    // object must stay alive until PostNcDestroy has returned.
    std::unique_ptr<Window> ownedObject;
    Window* object = nullptr;
    std::shared_ptr<ThreadQueue> queue;
    {
        Guard guard(WindowLock());
        WindowRecord* r = Find(hwnd);
        if (!r)
            return TRUE;
        // Taken out of the parent while the record still exists; the grid and the identifier index
        // hold pointers to it, which would dangle after FreeRecord.
        WindowRecord* parent = (r->style & WS_CHILD) ? Find(r->parent) : &Desktop();
        if (parent)
            RemoveChild(*parent, *r);
        // Children that somehow survived lose their parent link.
        for (HWND child : r->children)
            if (WindowRecord* c = Find(child))
                c->parent = HWND();
        object = r->object;
        ownedObject = std::move(r->owned);
        queue = r->queue;
        // With its handle cleared, the object's destructor will not try to destroy the window a
        // second time.
        if (object)
            WindowAccess::ClearHandle(*object);
        FreeRecord(hwnd);
    }
    if (queue)
        PurgeWindowFromQueue(*queue, hwnd);
    // By now the handle no longer resolves and the object's own handle is null. An object made by
    // CreateWindowEx is deleted just after this call.
    if (object)
        object->PostNcDestroy();
    ownedObject.reset();
    return TRUE;
}

// ---- tree ----

HWND GetParent(HWND hwnd)
{
    Guard guard(WindowLock());
    WindowRecord* r = Find(hwnd);
    if (!r)
        return HWND();
    // For a window that is not a child, the answer is its owner, which may be null.
    return (r->style & WS_CHILD) ? r->parent : r->owner;
}

// Moves a window under another parent, or makes it top-level when newParent is null. Returns the
// former parent, which is null for a window that was top-level, so null alone does not mean
// failure. Both handles are checked before anything is changed.
HWND SetParent(HWND child, HWND newParent)
{
    Guard guard(WindowLock());
    WindowRecord* r = Find(child);
    if (!r)
        return HWND();
    WindowRecord* target = newParent ? Find(newParent) : &Desktop();
    if (!target)
        return HWND();
    const HWND old = (r->style & WS_CHILD) ? r->parent : HWND();
    WindowRecord* oldParent = (r->style & WS_CHILD) ? Find(r->parent) : &Desktop();
    if (oldParent)
        RemoveChild(*oldParent, *r);
    if (newParent) {
        r->style |= WS_CHILD;
        r->parent = newParent;
        AddChildAtBottom(*target, *r);
        if (r->exStyle & WS_EX_TRANSPARENT)
            target->mayHaveTransparentChild = true;
        // As a child it draws on the surface of its new top-level window, so its own is given up.
        r->surface.reset();
    } else {
        r->style &= ~WS_CHILD;
        r->parent = HWND();
        // Made without a size. EnsureSurfaceSize finds that it does not match the window and sets
        // it up.
        if (!r->surface) {
            r->surface = std::make_shared<Surface>();
        }
        InsertTopLevel(child, (r->exStyle & WS_EX_TOPMOST) != 0);
    }
    InvalidateRecord(*r, QRegion(0, 0, 100000, 100000), true, true);
    ScreenChanged();
    return old;
}

HWND GetWindow(HWND hwnd, UINT relation)
{
    Guard guard(WindowLock());
    WindowRecord* r = Find(hwnd);
    if (!r)
        return HWND();
    if (relation == GW_CHILD)
        return r->children.empty() ? HWND() : r->children.front();
    if (relation == GW_OWNER)
        return r->owner;
    WindowRecord* parent = (r->style & WS_CHILD) ? Find(r->parent) : &Desktop();
    if (!parent)
        return HWND();
    const auto& list = parent->children;
    // Next and previous are read from the chain at once. The desktop's windows have no chain and
    // are looked for in the list further down.
    if ((relation == GW_HWNDNEXT || relation == GW_HWNDPREV) && KeepsSiblingChain(*parent))
        return relation == GW_HWNDNEXT ? r->nextSibling : r->prevSibling;
    auto it = std::find(list.begin(), list.end(), hwnd);
    switch (relation) {
    case GW_HWNDFIRST: return list.empty() ? HWND() : list.front();
    case GW_HWNDLAST: return list.empty() ? HWND() : list.back();
    case GW_HWNDNEXT: return (it == list.end() || it + 1 == list.end()) ? HWND() : *(it + 1);
    case GW_HWNDPREV: return (it == list.end() || it == list.begin()) ? HWND() : *(it - 1);
    default: return HWND();
    }
}

HWND GetTopWindow(HWND parent)
{
    Guard guard(WindowLock());
    WindowRecord* r = parent ? Find(parent) : &Desktop();
    if (!r || r->children.empty())
        return HWND();
    return r->children.front();
}

HWND GetAncestorTopLevel(HWND hwnd)
{
    Guard guard(WindowLock());
    WindowRecord* r = Find(hwnd);
    if (!r)
        return HWND();
    WindowRecord* top = TopLevelOf(*r);
    return top ? top->handle : HWND();
}

BOOL IsChild(HWND parent, HWND hwnd)
{
    Guard guard(WindowLock());
    WindowRecord* r = Find(hwnd);
    while (r && (r->style & WS_CHILD) && r->parent) {
        if (r->parent == parent)
            return TRUE;
        r = Find(r->parent);
    }
    return FALSE;
}

std::vector<HWND> GetChildWindows(HWND parent)
{
    Guard guard(WindowLock());
    WindowRecord* r = parent ? Find(parent) : &Desktop();
    return r ? std::vector<HWND>(r->children.begin(), r->children.end()) : std::vector<HWND>();
}

std::vector<HWND> GetTopLevelWindows()
{
    Guard guard(WindowLock());
    return std::vector<HWND>(Desktop().children.begin(), Desktop().children.end());
}

// When several children share the identifier, the uppermost is returned. Only direct children are
// looked at.
HWND GetDlgItem(HWND parent, int id)
{
    Guard guard(WindowLock());
    WindowRecord* r = Find(parent);
    if (!r)
        return HWND();
    WindowRecord* c = ChildWithId(*r, static_cast<UINT>(id));
    return c ? c->handle : HWND();
}

int GetDlgCtrlID(HWND hwnd)
{
    Guard guard(WindowLock());
    WindowRecord* r = Find(hwnd);
    return r ? static_cast<int>(r->id) : 0;
}

HWND GetDesktopWindow()
{
    Guard guard(WindowLock());
    return Desktop().handle;
}

// ---- fields ----

intptr_t GetWindowLong(HWND hwnd, int index)
{
    Guard guard(WindowLock());
    WindowRecord* r = Find(hwnd);
    if (!r)
        return 0;
    switch (index) {
    case GWL_STYLE: return static_cast<intptr_t>(r->style);
    case GWL_EXSTYLE: return static_cast<intptr_t>(r->exStyle);
    case GWL_ID: return static_cast<intptr_t>(r->id);
    case GWL_USERDATA: return r->userData;
    default: return 0;
    }
}

// Changes one field and returns its former value; 0 also stands for an unknown window or index.
// The bits kept in GWL_STYLE have their own functions, ShowWindow and SetParent, which do the work
// that goes with them.
intptr_t SetWindowLong(HWND hwnd, int index, intptr_t value)
{
    intptr_t old = 0;
    bool styleChanged = false;
    {
        Guard guard(WindowLock());
        WindowRecord* r = Find(hwnd);
        if (!r)
            return 0;
        switch (index) {
        case GWL_STYLE: {
            old = static_cast<intptr_t>(r->style);
            // Visibility and the child bit are not changed through the style field.
            const DWORD keep = WS_VISIBLE | WS_CHILD;
            const DWORD updated = (static_cast<DWORD>(value) & ~keep) | (r->style & keep);
            styleChanged = updated != r->style;
            r->style = updated;
            break;
        }
        case GWL_EXSTYLE: {
            old = static_cast<intptr_t>(r->exStyle);
            styleChanged = static_cast<DWORD>(value) != r->exStyle;
            const bool wasTopmost = (r->exStyle & WS_EX_TOPMOST) != 0;
            r->exStyle = static_cast<DWORD>(value);
            if ((r->exStyle & WS_EX_TRANSPARENT) && (r->style & WS_CHILD))
                if (WindowRecord* parent = Find(r->parent))
                    parent->mayHaveTransparentChild = true;
            // Topmost windows stand above the others in the desktop's list, so a change of this
            // bit moves the window to the top of its new band.
            if (IsTopLevel(*r) && wasTopmost != ((r->exStyle & WS_EX_TOPMOST) != 0)) {
                RemoveFromList(Desktop().children, hwnd);
                InsertTopLevel(hwnd, (r->exStyle & WS_EX_TOPMOST) != 0);
                ScreenChanged();
            }
            break;
        }
        case GWL_ID:
            old = static_cast<intptr_t>(r->id);
            SetChildId(*r, static_cast<UINT>(value));
            break;
        case GWL_USERDATA:
            old = r->userData;
            r->userData = value;
            break;
        default: return 0;
        }
        if (styleChanged) {
            MarkFrameDirty(*r);
            // The frame may now take more or less room: the client is drawn again.
            InvalidateRecord(*r, QRegion(0, 0, 100000, 100000), true, false);
        }
    }
    // Sent after the lock is released, since the handler may do anything with the window, even
    // destroy it.
    if (styleChanged)
        SendMessage(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), 0);
    return old;
}

BOOL SetWindowText(HWND hwnd, const CString& text)
{
    if (!IsWindow(hwnd))
        return FALSE;
    // WM_SETTEXT carries the address of a CString here, not of a character array, so a handler has
    // to read it as one. The text belongs to the caller and is there only while the message is
    // being handled.
    return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(&text)) != 0;
}

CString GetWindowText(HWND hwnd)
{
    Guard guard(WindowLock());
    WindowRecord* r = Find(hwnd);
    return r ? r->text : CString();
}

int GetWindowTextLength(HWND hwnd)
{
    return GetWindowText(hwnd).GetLength();
}

// ---- show, enable, position ----

BOOL ShowWindow(HWND hwnd, int command)
{
    // Noted under the lock and used after it, once messages have been sent and the record may be
    // gone.
    bool wasVisible;
    bool topLevel;
    bool activate = false;
    {
        Guard guard(WindowLock());
        WindowRecord* r = Find(hwnd);
        if (!r)
            return FALSE;
        // The return value is whether the window was visible before, not whether the call worked.
        wasVisible = (r->style & WS_VISIBLE) != 0;
        topLevel = IsTopLevel(*r);
        if (command == SW_SHOWMAXIMIZED || command == SW_MAXIMIZE) {
            const ScreenProfile& p = GetScreenProfile();
            r->style |= WS_MAXIMIZE;
            if (topLevel)
                r->rect = RECT{0, 0, p.width, p.height};
            else if (WindowRecord* parent = Find(r->parent)) {
                const RECT client = ClientRectInWindow(*parent);
                SetChildRect(*r, RECT{0, 0, client.Width(), client.Height()});
            }
            MarkFrameDirty(*r);
        } else if (command == SW_RESTORE || command == SW_SHOWNORMAL) {
            r->style &= ~WS_MAXIMIZE;
        }
        const bool show = command != SW_HIDE;
        // Nothing to do when the visibility stays as it is, and no message is sent. Maximizing
        // goes on even for a visible window, because its size has changed.
        if (show == wasVisible && command != SW_SHOWMAXIMIZED && command != SW_MAXIMIZE)
            return wasVisible ? TRUE : FALSE;
        if (show) {
            r->style |= WS_VISIBLE;
            ChildEntryChanged(*r);
            InvalidateRecord(*r, QRegion(0, 0, 100000, 100000), true, true);
            NotePaintPendingTree(*r);  // windows below that waited while hidden
            MarkFrameDirty(*r);
            activate = topLevel && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE;
        } else {
            r->style &= ~WS_VISIBLE;
            ChildEntryChanged(*r);
            if (!topLevel) {
                // Hiding a child uncovers what lay beneath it, so its rectangle is invalidated in
                // the parent. WS_VISIBLE is already cleared by then, so the child no longer counts
                // as covering that area.
                if (WindowRecord* parent = Find(r->parent))
                    InvalidateRecord(*parent, QRegion(r->rect.left, r->rect.top, r->rect.Width(), r->rect.Height()),
                                     true, true);
            }
        }
        ScreenChanged();
    }
    SendMessage(hwnd, WM_SHOWWINDOW, command != SW_HIDE, 0);
    if (command == SW_SHOWMAXIMIZED || command == SW_MAXIMIZE) {
        RECT client;
        GetClientRect(hwnd, &client);
        SendMessage(hwnd, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(client.right, client.bottom));
    }
    if (activate)
        SetActiveWindow(hwnd);
    if (command == SW_HIDE && topLevel && GetActiveWindow() == hwnd) {
        // Give the activation to the next visible top-level window.
        HWND next;
        {
            // The list runs from the top down, so this picks the uppermost window that is visible
            // and enabled. If there is none, `next` stays null and the activation is given to no
            // window.
            Guard guard(WindowLock());
            for (HWND candidate : Desktop().children) {
                WindowRecord* c = Find(candidate);
                if (c && candidate != hwnd && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED)) {
                    next = candidate;
                    break;
                }
            }
        }
        SetActiveWindow(next);
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd)
{
    Guard guard(WindowLock());
    WindowRecord* r = Find(hwnd);
    return r && VisibleChain(*r) ? TRUE : FALSE;
}

// Returns TRUE when the window was disabled before, whatever is asked for now. An unknown handle
// gives FALSE.
BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    bool wasDisabled;
    {
        Guard guard(WindowLock());
        WindowRecord* r = Find(hwnd);
        if (!r)
            return FALSE;
        wasDisabled = (r->style & WS_DISABLED) != 0;
        // The program's own word on the window ends any modal loop's hold on it: a loop
        // that ends then leaves it as the program set it.
        r->modalHolds.clear();
        // No WM_ENABLE is sent when nothing changes, but the modal holds above are cleared even
        // then.
        if (wasDisabled == !enable)
            return wasDisabled ? TRUE : FALSE;
        if (enable)
            r->style &= ~WS_DISABLED;
        else
            r->style |= WS_DISABLED;
    }
    if (!enable) {
        // A disabled window loses the focus and the capture.
        HWND focus = GetFocus();
        // The focus may sit deep inside the window, so descendants count as well; the user would
        // otherwise go on typing into a control that is disabled through its parent.
        if (focus && (focus == hwnd || IsChild(hwnd, focus)))
            SetFocus(HWND());
        if (GetCapture() == hwnd)
            ReleaseCapture();
    }
    SendMessage(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd)
{
    Guard guard(WindowLock());
    WindowRecord* r = Find(hwnd);
    return r && !(r->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    return SetWindowPos(hwnd, HWND(), x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Changes place, size and stacking order in one go under the lock, and sends WM_MOVE, WM_SIZE and
// WM_WINDOWPOSCHANGED afterwards for what really changed. The SWP_NO flags leave the matching part
// as it was, and its arguments are then ignored.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    bool moved = false;
    bool sized = false;
    RECT client;
    RECT rect;
    bool show = false;
    bool hide = false;
    {
        Guard guard(WindowLock());
        WindowRecord* r = Find(hwnd);
        if (!r)
            return FALSE;
        const RECT old = r->rect;
        RECT updated = old;
        if (!(flags & SWP_NOMOVE))
            updated = ClampedRect(x, y, old.Width(), old.Height());
        // Built on the corner found above, so that with SWP_NOMOVE the window keeps its place and
        // grows or shrinks from its top left corner.
        if (!(flags & SWP_NOSIZE))
            updated = ClampedRect(updated.left, updated.top, width, height);
        moved = updated.left != old.left || updated.top != old.top;
        sized = updated.Width() != old.Width() || updated.Height() != old.Height();
        const bool visible = (r->style & WS_VISIBLE) != 0;
        // The area the child is leaving has to be drawn again by the parent. It is taken from
        // `old`, since the record is about to get the new rectangle.
        if ((moved || sized) && visible && !(flags & SWP_NOREDRAW)) {
            if (!IsTopLevel(*r)) {
                if (WindowRecord* parent = Find(r->parent))
                    InvalidateRecord(*parent, QRegion(old.left, old.top, old.Width(), old.Height()), true, true);
            }
        }
        if (IsTopLevel(*r))
            r->rect = updated;
        else
            SetChildRect(*r, updated);
        if (sized)
            MarkFrameDirty(*r);
        // A child draws on the shared surface, so it has to be drawn again at its new place. A
        // top-level window that only moved keeps its picture, because its surface moves with it.
        if ((sized || (moved && !IsTopLevel(*r)) || (flags & SWP_FRAMECHANGED)) && !(flags & SWP_NOREDRAW)) {
            MarkFrameDirty(*r);
            InvalidateRecord(*r, QRegion(0, 0, 100000, 100000), true, true);
        }
        if (flags & SWP_FRAMECHANGED)
            MarkFrameDirty(*r);
        if (!(flags & SWP_NOZORDER)) {
            WindowRecord* parent = IsTopLevel(*r) ? &Desktop() : Find(r->parent);
            if (parent) {
                // The topmost bit is set or cleared before the window goes back into the list,
                // because InsertTopLevel is told the band from it.
                if (insertAfter == HWND_TOPMOST && IsTopLevel(*r))
                    r->exStyle |= WS_EX_TOPMOST;
                else if (insertAfter == HWND_NOTOPMOST && IsTopLevel(*r))
                    r->exStyle &= ~WS_EX_TOPMOST;
                RemoveChild(*parent, *r);
                if (insertAfter == HWND_BOTTOM) {
                    AddChildAtBottom(*parent, *r);
                } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
                    if (IsTopLevel(*r))
                        InsertTopLevel(hwnd, (r->exStyle & WS_EX_TOPMOST) != 0);
                    else
                        AddChildAtTop(*parent, *r);
                } else {
                    InsertChildAfter(*parent, *r, insertAfter);
                }
                if (visible)
                    InvalidateRecord(*r, QRegion(0, 0, 100000, 100000), true, true);
            }
        }
        show = (flags & SWP_SHOWWINDOW) != 0;
        hide = (flags & SWP_HIDEWINDOW) != 0;
        // Copied for the messages below, which are sent without the lock.
        client = ClientRectInWindow(*r);
        rect = r->rect;
        ScreenChanged();
    }
    if (moved)
        SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(rect.left, rect.top));
    if (sized)
        SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
    if (moved || sized)
        SendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, 0);
    if (show)
        ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (hide)
        ShowWindow(hwnd, SW_HIDE);
    return TRUE;
}

// Without SWP_NOZORDER the order is the one thing that changes. For a top-level window this means
// the top of its own band, not above the topmost windows.
BOOL BringWindowToTop(HWND hwnd)
{
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

namespace {

// A window's whole area on the screen, or its client area from (0, 0); the desktop's is
// the screen either way.
BOOL MeasureWindow(HWND hwnd, RECT* rect, bool clientArea)
{
    Guard guard(WindowLock());
    WindowRecord* r = Find(hwnd);
    if (!r || !rect)
        return FALSE;
    if (r == &Desktop()) {
        const ScreenProfile& p = GetScreenProfile();
        *rect = RECT{0, 0, p.width, p.height};
    } else if (clientArea) {
        const RECT client = ClientRectInWindow(*r);
        *rect = RECT{0, 0, client.Width(), client.Height()};
    } else {
        const POINT origin = WindowOriginOnScreen(*r);
        *rect = RECT{origin.x, origin.y, origin.x + r->rect.Width(), origin.y + r->rect.Height()};
    }
    return TRUE;
}

// Moves a point by the window's client origin: forwards (+1) from client to screen
// coordinates, back (-1) from screen to client coordinates.
BOOL ShiftByClientOrigin(HWND hwnd, POINT* point, int direction)
{
    Guard guard(WindowLock());
    WindowRecord* r = Find(hwnd);
    if (!r || !point)
        return FALSE;
    const POINT origin = ClientOriginOnScreen(*r);
    point->x += direction * origin.x;
    point->y += direction * origin.y;
    return TRUE;
}

}  // namespace

BOOL GetWindowRect(HWND hwnd, RECT* rect)
{
    return MeasureWindow(hwnd, rect, false);
}

BOOL GetClientRect(HWND hwnd, RECT* rect)
{
    return MeasureWindow(hwnd, rect, true);
}

BOOL ClientToScreen(HWND hwnd, POINT* point)
{
    return ShiftByClientOrigin(hwnd, point, 1);
}

BOOL ScreenToClient(HWND hwnd, POINT* point)
{
    return ShiftByClientOrigin(hwnd, point, -1);
}

// Moves points from the client coordinates of one window to those of another; null stands for the
// screen. With client origins at (100, 50) and (30, 20) each point moves by (70, 30), and the
// result packs 70 into the low word and 30 into the high one. The result is 0 when a handle does
// not resolve, and then the points are left alone, but also when both origins are the same.
int MapWindowPoints(HWND from, HWND to, POINT* points, int count)
{
    Guard guard(WindowLock());
    POINT fromOrigin{0, 0};
    POINT toOrigin{0, 0};
    if (from) {
        WindowRecord* r = Find(from);
        if (!r)
            return 0;
        fromOrigin = ClientOriginOnScreen(*r);
    }
    if (to) {
        WindowRecord* r = Find(to);
        if (!r)
            return 0;
        toOrigin = ClientOriginOnScreen(*r);
    }
    const int dx = fromOrigin.x - toOrigin.x;
    const int dy = fromOrigin.y - toOrigin.y;
    for (int i = 0; i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    return MAKELPARAM(dx, dy);
}

// The two corners are moved as points. If a handle does not resolve they come back unchanged, and
// so does the rectangle.
int MapWindowPoints(HWND from, HWND to, RECT* rect)
{
    POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    const int result = MapWindowPoints(from, to, corners, 2);
    *rect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    return result;
}

namespace {

// Goes down from a window to the innermost visible child under the point, given in screen
// coordinates. A child hit on its frame or scroll bar is the answer itself; the search goes deeper
// only inside its client area, as its own children cannot be seen outside it.
HWND DeepestAt(WindowRecord& r, POINT screen)
{
    const POINT rOrigin = ClientOriginOnScreen(r);
    WindowRecord* c = TopChildAt(r, POINT{screen.x - rOrigin.x, screen.y - rOrigin.y},
                                 [](const WindowRecord& child) { return (child.style & WS_VISIBLE) != 0; });
    if (!c)
        return r.handle;
    const POINT clientOrigin = ClientOriginOnScreen(*c);
    const RECT client = ClientRectInWindow(*c);
    const RECT clientArea{clientOrigin.x, clientOrigin.y, clientOrigin.x + client.Width(),
                          clientOrigin.y + client.Height()};
    if (clientArea.Contains(screen))
        return DeepestAt(*c, screen);
    return c->handle;
}

}  // namespace

HWND WindowFromPoint(POINT screenPoint)
{
    Guard guard(WindowLock());
    // From the front window backwards, and the first visible one that holds the point decides:
    // windows behind it are not asked, even if the point lies on its frame.
    for (HWND top : Desktop().children) {
        WindowRecord* r = Find(top);
        if (!r || !(r->style & WS_VISIBLE))
            continue;
        if (r->rect.Contains(screenPoint)) {
            const POINT clientOrigin = ClientOriginOnScreen(*r);
            const RECT client = ClientRectInWindow(*r);
            const RECT clientArea{clientOrigin.x, clientOrigin.y, clientOrigin.x + client.Width(),
                                  clientOrigin.y + client.Height()};
            return clientArea.Contains(screenPoint) ? DeepestAt(*r, screenPoint) : top;
        }
    }
    return HWND();
}

// Looks one level down and counts hidden children too, unlike WindowFromPoint. Returns the parent
// itself when the point is in its client area but on no child, and null when it lies outside.
HWND ChildWindowFromPoint(HWND parent, POINT clientPoint)
{
    Guard guard(WindowLock());
    WindowRecord* r = Find(parent);
    if (!r)
        return HWND();
    const RECT client = ClientRectInWindow(*r);
    if (!RECT{0, 0, client.Width(), client.Height()}.Contains(clientPoint))
        return HWND();
    WindowRecord* c = TopChildAt(*r, clientPoint, [](const WindowRecord&) { return true; });
    return c ? c->handle : parent;
}

// The uppermost top-level window that matches. A null argument matches anything; the class is
// compared without regard to letter case, the title exactly.
HWND FindWindow(const CString* className, const CString* title)
{
    Guard guard(WindowLock());
    for (HWND top : Desktop().children) {
        WindowRecord* r = Find(top);
        if (!r)
            continue;
        if (className && r->className.CompareNoCase(*className) != 0)
            continue;
        if (title && r->text != *title)
            continue;
        return top;
    }
    return HWND();
}

HWND FindWindow(const CString& className)
{
    return FindWindow(&className, nullptr);
}

ThreadId GetWindowThreadId(HWND hwnd)
{
    Guard guard(WindowLock());
    WindowRecord* r = Find(hwnd);
    return r && r->queue ? r->queue->id : 0;
}

// Returns the thread and, if asked, the process. A process id of 0 in the record means that none
// was set with SetWindowProcessId, and the present process is reported. An unknown window gives 0
// for both.
ThreadId GetWindowThreadProcessId(HWND hwnd, DWORD* processId)
{
    Guard guard(WindowLock());
    WindowRecord* r = Find(hwnd);
    if (processId != nullptr)
        *processId = r == nullptr ? 0 : r->processId != 0 ? r->processId : platform::GetCurrentProcessId();
    return r && r->queue ? r->queue->id : 0;
}

BOOL SetWindowProcessId(HWND hwnd, DWORD processId)
{
    Guard guard(WindowLock());
    WindowRecord* r = Find(hwnd);
    if (r == nullptr)
        return FALSE;
    r->processId = processId;
    return TRUE;
}

// ---- procedures ----

int AddSubclass(HWND hwnd, SubclassProcedure procedure)
{
    Guard guard(WindowLock());
    WindowRecord* r = Find(hwnd);
    if (!r || !procedure)
        return 0;
    // The identifier is what RemoveSubclass needs to take this procedure out again, wherever it
    // stands in the list by then; 0 is returned for failure.
    const int id = r->nextSubclassId++;
    r->subclasses.emplace_back(id, std::move(procedure));
    return id;
}

BOOL RemoveSubclass(HWND hwnd, int subclassId)
{
    Guard guard(WindowLock());
    WindowRecord* r = Find(hwnd);
    if (!r)
        return FALSE;
    auto& list = r->subclasses;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.first == subclassId; });
    if (it == list.end())
        return FALSE;
    list.erase(it);
    return TRUE;
}

namespace {

// The control a notification to `parent` comes from (null when the message is no
// notification of a control).
HWND NotificationSource(HWND parent, UINT message, LPARAM lParam)
{
    // For these messages lParam carries the control's handle directly, while the cases below find
    // it in the structure that lParam points to. The null handle that comes out for menus and a
    // window's own scroll bars means there is nothing to reflect.
    switch (message) {
    case WM_COMMAND:  // lParam 0: a menu or an accelerator
    case WM_HSCROLL:  // lParam 0: the window's own scroll bar
    case WM_VSCROLL:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: return HWND::FromParam(static_cast<uintptr_t>(lParam));
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        return header ? header->hwndFrom : HWND();
    }
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        return item && item->CtlType != ODT_MENU ? item->hwndItem : HWND();
    }
    case WM_MEASUREITEM: {
        const auto* item = reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam);
        // A measure request carries only the identifier of the control, so the control is looked
        // up among the parent's children.
        return item && item->CtlType != ODT_MENU ? GetDlgItem(parent, static_cast<int>(item->CtlID)) : HWND();
    }
    default: return HWND();
    }
}

// The notification being reflected on this thread: while a control handles its own
// notification, the same notification sent again to the parent (a control that also
// tells its parent) goes to the parent and is not reflected a second time.
struct Reflection {
    HWND child;
    UINT message;
};
thread_local std::vector<Reflection> t_reflecting;

// Gives a control's object the first look at its own notification to its parent.
bool ReflectToChild(HWND parent, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const HWND child = NotificationSource(parent, message, lParam);
    if (!child || child == parent)
        return false;
    Window* object = nullptr;
    {
        Guard guard(WindowLock());
        WindowRecord* r = Find(child);
        // Only a control of the calling thread is asked, since its object may be used on that
        // thread alone. A control without an object has nobody to ask.
        if (!r || !r->object || r->queue != CurrentQueue())
            return false;
        // The notification must have gone to the control's real parent, or its owner when it is no
        // child. The same message sent to some other window is not reflected.
        const HWND up = (r->style & WS_CHILD) ? r->parent : r->owner;
        if (up != parent)
            return false;
        object = r->object;
    }
    for (const Reflection& running : t_reflecting)
        if (running.child == child && running.message == message)
            return false;
    t_reflecting.push_back(Reflection{child, message});
    LRESULT answer = 0;
    const bool handled = object->OnChildNotify(message, wParam, lParam, &answer);
    t_reflecting.pop_back();
    if (handled)
        *result = answer;
    return handled;
}

// Runs the message through the subclass procedures, the one added last first, each of which can
// pass it on by calling `next`. At depth 0 come the control's own object, for a notification, then
// the window's object, and the default procedure if there is none.
LRESULT RunChain(HWND hwnd, const std::vector<std::pair<int, SubclassProcedure>>& chain, size_t depth,
                 UINT message, WPARAM wParam, LPARAM lParam)
{
    if (depth == 0) {
        LRESULT reflected = 0;
        if (ReflectToChild(hwnd, message, wParam, lParam, &reflected))
            return reflected;
        Window* object = Window::FromHandle(hwnd);
        if (object)
            return object->WindowProc(message, wParam, lParam);
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    // Holds the chain by reference, so `next` may be called only while the procedure it was given
    // to is running, not kept for later. It can pass on a changed message, and a procedure that
    // does not call it ends the message there.
    const NextProcedure next = [&](UINT m, WPARAM w, LPARAM l) { return RunChain(hwnd, chain, depth - 1, m, w, l); };
    return chain[depth - 1].second(hwnd, message, wParam, lParam, next);
}

}  // namespace

// The way a message reaches a window's code. A window that is gone answers 0. The work is done
// without the lock, so a procedure can call back into the window functions.
LRESULT CallWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::vector<std::pair<int, SubclassProcedure>> chain;
    {
        Guard guard(WindowLock());
        WindowRecord* r = Find(hwnd);
        if (!r)
            return 0;
        // Copied, so that a procedure may add or remove subclasses, itself included, while the
        // message is running; the change counts from the next message on.
        chain = r->subclasses;
    }
    try {
        const WindowProcedureScope scope;
        // The run's end does not unwind a window procedure's frames: what it waits on ends
        // as outside a command (an action list it runs has its own scope).
        const platform::RunEndUnwindScope noUnwinding(false);
        return RunChain(hwnd, chain, chain.size(), message, wParam, lParam);
    } catch (...) {
        // The scope object above has already been destroyed here, so the leave hook ran before the
        // absorb hook is asked. When the hook takes the exception the message answers 0; otherwise
        // it goes on to the caller.
        if (!AbsorbProcedureException())
            throw;
        return 0;
    }
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        // A window that draws nothing of its own still has to go through BeginPaint and EndPaint,
        // so that its update region is dealt with.
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
        // Tells the sender that the background has been erased.
        return 1;
    }
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SETCURSOR: {
        // The parent decides first (TRUE: it set the cursor); no class has a cursor of its
        // own, so the cursor set last (the wait cursor, say) stays otherwise.
        const HWND parent = (GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : HWND();
        return parent && SendMessage(parent, WM_SETCURSOR, wParam, lParam) ? TRUE : FALSE;
    }
    case WM_SETICON:
    case WM_GETICON: {
        if (wParam != ICON_SMALL && wParam != ICON_BIG)
            return 0;
        std::vector<QImage> pictures;
        HICON previous = nullptr;
        bool topLevel = false;
        {
            detail::Guard guard(detail::WindowLock());
            detail::WindowRecord* r = detail::Find(hwnd);
            if (r == nullptr)
                return 0;
            previous = r->icons[wParam];
            if (message == WM_GETICON)
                return reinterpret_cast<LRESULT>(previous);
            r->icons[wParam] = reinterpret_cast<HICON>(lParam);
            topLevel = detail::IsTopLevel(*r);
            // The pictures are copied now: the host window keeps them whatever becomes of
            // the icons. Both sizes go, so the window system picks the one it shows.
            for (HICON icon : {r->icons[ICON_SMALL], r->icons[ICON_BIG]})
                if (icon != nullptr)
                    pictures.push_back(detail::IconPicture(icon));
        }
        // The host has one window for the whole screen: it shows the icons of the top-level
        // window that was given one last.
        if (topLevel)
            detail::SetHostWindowIcon(pictures);
        return reinterpret_cast<LRESULT>(previous);
    }
    case WM_SYSCOMMAND:
        // The low four bits of the command do not belong to its number and are masked off before
        // the comparison.
        if ((wParam & 0xFFF0) == SC_CLOSE)
            SendMessage(hwnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_NCLBUTTONDOWN:
        if (wParam == HTVSCROLL || wParam == HTHSCROLL) {
            // A press on a scroll bar, held until the release: thumb drags and held
            // arrows and track repeat (ScrollBarTracking.cpp). The thumb position
            // travels in the high word, 16 bits, as on the device.
            TrackScrollBar(hwnd, wParam == HTVSCROLL ? SB_VERT : SB_HORZ,
                           POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        }
        return 0;
    case WM_NCLBUTTONUP:
        if (wParam == HTCLOSE)
            SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
        return 0;
    case WM_SETTEXT: {
        const CString* text = reinterpret_cast<const CString*>(lParam);
        Guard guard(WindowLock());
        WindowRecord* r = Find(hwnd);
        if (!r)
            return FALSE;
        r->text = text ? *text : CString();
        // The caption shows the text, so the frame is drawn again. The region passed is empty,
        // because the client area has not changed.
        if ((r->style & WS_CAPTION) == WS_CAPTION) {
            MarkFrameDirty(*r);
            InvalidateRecord(*r, QRegion(), false, false);
        }
        return TRUE;
    }
    case WM_GETTEXTLENGTH:
        return GetWindowTextLength(hwnd);
    case WM_GETTEXT: {
        // wParam: room in units (with the terminating zero); lParam: the buffer.
        char16_t* buffer = reinterpret_cast<char16_t*>(lParam);
        if (!buffer || wParam == 0)
            return 0;
        const CString text = GetWindowText(hwnd);
        // One unit of the room is kept for the terminating zero. With room for 4, "Hello" is cut
        // to "Hel" and a zero, and the answer is 3, which does not count the zero.
        const int count = std::min<int>(text.GetLength(), static_cast<int>(wParam) - 1);
        std::copy(text.GetString(), text.GetString() + count, buffer);
        buffer[count] = 0;
        return count;
    }
    case WM_SETFONT: {
        {
            Guard guard(WindowLock());
            WindowRecord* r = Find(hwnd);
            if (!r)
                return 0;
            r->font = reinterpret_cast<HFONT>(wParam);
        }
        // The low word of lParam says whether to redraw at once; the message itself only stores
        // the handle.
        if (LOWORD(static_cast<uintptr_t>(lParam)))
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case WM_GETFONT: {
        Guard guard(WindowLock());
        WindowRecord* r = Find(hwnd);
        return r ? reinterpret_cast<LRESULT>(r->font) : 0;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
        // The answer is the brush for the control's background, and the text colours are set in
        // its device context to match. Edit and list boxes get the window colour, the others the
        // colour of static text.
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        const int background =
            (message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX) ? COLOR_WINDOW : COLOR_STATIC;
        SetBkColor(dc, GetSysColor(background));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(background));
    }
    case WM_MOUSEWHEEL:
    case WM_CONTEXTMENU: {
        // Unhandled wheel messages and context-menu requests travel up to the parent.
        HWND parent;
        {
            // Only the parent's handle is taken under the lock. The message is sent after it, and
            // climbs further in the same way until someone handles it or a window without a parent
            // is reached, where the answer is 0.
            Guard guard(WindowLock());
            WindowRecord* r = Find(hwnd);
            parent = r && (r->style & WS_CHILD) ? r->parent : HWND();
        }
        return parent ? SendMessage(parent, message, wParam, lParam) : 0;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
        // The Menu key asks for the context menu of the window with the focus, at no
        // point (-1, -1), on its release, which every control passes on (the controls
        // that edit or move take the presses). Shift+F10 asks on its press (DispatchMessage).
        if (wParam == VK_APPS)
            return SendMessage(hwnd, WM_CONTEXTMENU, static_cast<WPARAM>(hwnd.Value()), MAKELPARAM(-1, -1));
        return 0;
    case WM_RBUTTONUP: {
        // A right-button release nobody took asks for the window's context menu.
        POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(hwnd, &at);
        return SendMessage(hwnd, WM_CONTEXTMENU, static_cast<WPARAM>(hwnd.Value()), MAKELPARAM(at.x, at.y));
    }
    case WM_CANCELMODE:
        // Whatever the stylus began in the window ends: it lets the pointer go.
        if (GetCapture() == hwnd)
            ReleaseCapture();
        return 0;
    case WM_ACTIVATE:
        // An activated window takes the focus itself, unless it or one of its descendants already
        // has it; a control that was focused before is thus not robbed of it.
        if (LOWORD(wParam) != WA_INACTIVE) {
            HWND focus = GetFocus();
            if (!focus || (focus != hwnd && !IsChild(hwnd, focus)))
                SetFocus(hwnd);
        }
        return 0;
    case WM_NCDESTROY: {
        return 0;
    }
    default:
        return 0;
    }
}

namespace {

// The hooks set by SetWindowProcedureHooks. They are atomic because each message on whatever
// thread reads them, without taking WindowLock. Null means that no hook is set.
std::atomic<void (*)()> g_enterProcedure{nullptr};
std::atomic<void (*)()> g_leaveProcedure{nullptr};
std::atomic<bool (*)()> g_absorbProcedure{nullptr};

}  // namespace

void SetWindowProcedureHooks(WindowProcedureHooks hooks)
{
    g_absorbProcedure.store(hooks.absorb);
    g_leaveProcedure.store(hooks.leave);
    g_enterProcedure.store(hooks.enter);
}

// Called from inside a catch block, so the hook can look at the exception being handled. Without a
// hook the answer is false, and the exception goes on.
bool AbsorbProcedureException()
{
    bool (*absorb)() = g_absorbProcedure.load();
    return absorb != nullptr && absorb();
}

// The leave hook is fetched here and kept, so that a change of hooks while the procedure runs does
// not alter which one ends this scope.
WindowProcedureScope::WindowProcedureScope() : m_leave(g_leaveProcedure.load())
{
    if (void (*enter)() = g_enterProcedure.load())
        enter();
}

// Runs when the procedure returns and also when an exception passes through it, so the leave hook
// is called on both ways out.
WindowProcedureScope::~WindowProcedureScope()
{
    if (m_leave != nullptr)
        m_leave();
}

}  // namespace ui
