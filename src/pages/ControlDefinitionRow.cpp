// Reading the definition rows of MFPGD and applying one row to a control: the common
// part (identity, rectangles for both orientations, font, plane, events, colours,
// border, caption shape, alignment) and the part of each control type, which sets the
// shared fields and hands the class its own columns.
#include "pages/ControlDefinitionRow.h"

#include "expressions/EvaluateExpression.h"
#include "foundation/Conversions.h"
#include "pages/CMyFormDlg.h"
#include "pages/ControlBase.h"
#include "pages/ControlContainer.h"
#include "pages/PageScaling.h"
#include "pages/PagesInternal.h"
#include "runtime/Query.h"
#include "runtime/SqlText.h"

#include <utility>

namespace {

// Turns stored definition rows into configured controls. SelectList builds the query's columns
// from this table, FromQuery copies the fields by position, and LoadControlFromRow passes the row
// to a short-lived RowLoader. Its Run sets what the types have in common, then switches on the
// type code to a method that loads the class settings, fills shared fields and creates the window
// if asked. Results also reach the page (highest plane, initial focus) and the last shape. The
// names must stay in the order of the ControlColumn enum, since position alone ties a column to
// its reader.
constexpr std::array<const char16_t*, kControlColumnCount> kColumnNames = {
    u"PGDIDC", u"PGDTIP", u"PGDXPS", u"PGDYPS", u"PGDWDT", u"PGDHGT", u"PGDHDD", u"PGDEDT", u"PGDIM1", u"PGDFNT",
    u"PGDFNS", u"PGDFNC", u"PGDFNP", u"PGDJTF", u"PGDFCR", u"PGDBCR", u"PGDSTP", u"PGDMSK", u"PGDDFV", u"PGDMNL",
    u"PGDMXL", u"PGDMNV", u"PGDMXV", u"PGDLHG", u"PGDIPT", u"PGDMND", u"PGDFOR", u"PGDTXT", u"PGDDSC", u"PGDFCE",
    u"PGDSVR", u"PGDSID", u"PGDSFD", u"PGDDFD", u"PGDTID", u"PGDTFD", u"PGDPTH", u"PGDPLN", u"PGDNOM", u"PGDSHD",
    u"PGDDEC", u"PGDSLV", u"PGDEVN", u"PGDTOS", u"PGDSQA", u"PGDOPT", u"PGDCTB", u"PGDCCL", u"PGDORB", u"PGDFLT",
    u"PGDLEP", u"PGDIDP", u"PGDBDR", u"PGDBDE", u"PGDTPM", u"PGDIM2", u"PGDTPC", u"PGDLNS", u"PGDIMX", u"PGDIMY",
    u"PGDXP2", u"PGDYP2", u"PGDWD2", u"PGDHG2", u"PGDANE", u"PGDATF", u"PGDMKV", u"PGDFVR", u"PGDSGL", u"PGDADS",
    u"PGDRHT", u"PGDTPB", u"PGDORC", u"PGDERC", u"PGDSRB", u"PGDSLT", u"PGDDET", u"PGDLCR", u"PGDSTC", u"PGDELH",
    u"PGDIMW", u"PGDIMH", u"PGDITX", u"PGDITY", u"PGDITW", u"PGDITH", u"PGDRDC", u"PGDCRP", u"PGDCRL", u"PGDPID",
    u"PGDLOP", u"PGDLOL", u"PGDCWP", u"PGDCWL", u"PGDCHP", u"PGDCHL", u"PGDSFS", u"PGDDBP", u"PGDTX1", u"PGDTX0",
    u"PGDBDC", u"PGDBSH", u"PGDNCP", u"PGDNCL", u"PGDHTX", u"PGDFS2", u"PGDWRP", u"PGDSFC", u"PGDSFP", u"PGDSBC",
    u"PGDACL",
};

CString SelectList()
{
    CString list;
    for (const char16_t* name : kColumnNames) {
        if (!list.IsEmpty())
            list += u", ";
        list += name;
    }
    return list;
}

// A design rectangle of a row's position and size, each pinned to the design range.
DesignRect RectOf(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const int32_t left = ClampDesignValue(int64_t{x});
    const int32_t top = ClampDesignValue(int64_t{y});
    // Right and bottom are sums of two clamped values: with x 10 and width 50, both in range, left
    // is 10 and right is 60.
    return DesignRect{left, top, left + ClampDesignValue(int64_t{width}), top + ClampDesignValue(int64_t{height})};
}

// The steps of the type-specific part that several types share.
class RowLoader {
public:
    // Dereferences context.page, so the caller must rule out a null page first. The row and
    // context are held by reference and must outlive the loader.
    RowLoader(ControlBase& control, const ControlDefinitionRow& row, const ControlLoadContext& context)
        : c(control), r(row), x(context), page(*context.page)
    {
    }

    void Run();

private:
    // Only the exact text "1" shows the control; an empty column hides it.
    void Visible() { c.visible = r.Text(PGDHDD) == u"1"; }
    // Any text except "0" enables, so an empty column counts as enabled. With alsoField the field
    // is written directly as well, before Enable is called.
    void Enabled(bool alsoField)
    {
        const bool on = r.Text(PGDEDT) != u"0";
        if (alsoField)
            c.enabled = on;
        c.Enable(on);
    }
    // Binding: the record columns and the bound column's type and mask. The Radio,
    // Combo and List hand column 32 to their entry source instead of lookupField.
    void Binding(bool lookupToEntrySource)
    {
        // Both indexes hold -1 until the type's method calls Variables(), which each user of
        // Binding does later, so a value set in between does not meet the row's variables.
        c.boundGlobalVariable = -1;
        c.boundPageVariable = -1;
        c.sourceTable = r.Text(PGDSID);
        if (!lookupToEntrySource)
            c.lookupField = r.Text(PGDSFD);
        c.displayField = r.Text(PGDDFD);
        // Must follow the two assignments above, because it reads sourceTable and displayField
        // from the control.
        ColumnTypeAndMask();
        c.saveTable = r.Text(PGDTID);
        c.saveField = r.Text(PGDTFD);
        c.valueExpression = r.Text(PGDLEP);
    }
    void ColumnTypeAndMask()
    {
        // Without both a table and a column there is nothing to look up, so type 1 and an empty
        // mask are set, which also replaces values from an earlier load.
        if (c.sourceTable.IsEmpty() || c.displayField.IsEmpty()) {
            c.columnType = 1;
            c.columnMask.Empty();
            return;
        }
        ReadColumnTypeAndMask(page, page.projectPrefix, c.sourceTable, c.displayField, c.columnType, c.columnMask);
    }
    void Variables()
    {
        c.boundGlobalVariable = r.Int(PGDSVR);
        c.boundPageVariable = r.Int(PGDSLV);
    }
    void Create(bool initialFocus)
    {
        if (x.createWindows)
            c.CreateControl(x.parentWindow, x.windowId);
        // Needs an existing window, so it comes after CreateControl. If several rows have "1"
        // here, the control loaded last wins.
        if (initialFocus && r.Text(PGDFOR) == u"1" && c.GetWindow() != nullptr)
            page.initialFocusControl = c.GetWindow();
    }
    void ToTopOfSiblings()
    {
        // The two flags make the call ignore the four zeros, so only the stacking order changes.
        if (ui::Window* window = c.GetWindow())
            ui::SetWindowPos(window->GetSafeHwnd(), ui::HWND_TOP, 0, 0, 0, 0, ui::SWP_NOMOVE | ui::SWP_NOSIZE);
    }
    // Turns change events off while the type's method sets values, and keeps the returned flag for
    // Run to hand back at the end.
    void Quiet() { m_quietFlag = c.SetChangeEventEnabled(false), m_quiet = true; }
    void Fill()
    {
        // Items are filled during loading only if both conditions hold; otherwise this does
        // nothing.
        if (AlphaClearOf(page.appState) && r.Int(PGDTOS) == 1)
            c.FillItems(-1, -1);
    }
    void ClassSettings() { c.LoadClassSettings(r, x); }
    void WindowId() { c.SetWindowId(x.windowId); }

    void Label();
    void Input();
    void Check();
    void Radio();
    void Button();
    void Combo();
    void Draw();
    void List();
    void Table();
    void Shape();
    void Image();
    void Chart();
    void Looper();
    void BoundLabel();

    ControlBase& c;
    const ControlDefinitionRow& r;
    const ControlLoadContext& x;
    CMyFormDlg& page;
    // Tells Run whether Quiet() was called; m_quietFlag has a meaning only then.
    bool m_quiet = false;
    bool m_quietFlag = false;
};

// The common part comes first because type methods build on it: Combo and Shape, for example,
// change the rectangles set here.
void RowLoader::Run()
{
    // Common part.
    c.appState = page.appState;
    c.page = &page;
    c.name = r.Text(PGDNOM);
    c.container = x.container;
    c.id = r.Int(PGDIDC);
    const int32_t typeCode = r.Int(PGDTIP);

    c.designRect[0] = RectOf(r.Int(PGDXPS), r.Int(PGDYPS), r.Int(PGDWDT), r.Int(PGDHGT));
    const int rotationMode = LayoutOf(page.appState).rotationMode;
    // Modes 1 and 2 derive the second orientation by scaling the edges of the first rectangle and
    // the font size. The font fields are written directly here, so the drawing objects have to be
    // recreated afterwards.
    if (rotationMode == 1 || rotationMode == 2) {
        const DesignRect& first = c.designRect[0];
        c.designRect[1] = DesignRect{ScaleByFactorX(page, first.left), ScaleByFactorY(page, first.top),
                                     ScaleByFactorX(page, first.right), ScaleByFactorY(page, first.bottom)};
        c.fontName = r.Text(PGDFNT);
        c.fontSize = {r.Int(PGDFNS), ScaleByFactorY(page, r.Int(PGDFNS))};
        c.fontStyle = r.Int(PGDFNP);
        c.RecreateGdiObjects();
    } else if (rotationMode == 3) {
        // Mode 3 takes the second rectangle and font size from their own columns instead of
        // scaling.
        c.designRect[1] = RectOf(r.Int(PGDXP2), r.Int(PGDYP2), r.Int(PGDWD2), r.Int(PGDHG2));
        c.SetFont(r.Text(PGDFNT), r.Int(PGDFNS), r.Int(PGDFS2), r.Int(PGDFNP));
    } else {
        // In the remaining modes the second rectangle is left alone and both orientations get the
        // same font size.
        c.SetFont(r.Text(PGDFNT), r.Int(PGDFNS), r.Int(PGDFNS), r.Int(PGDFNP));
    }

    c.plane = static_cast<int16_t>(r.Int(PGDPLN));
    // Keeps a running maximum over the controls loaded into the page; it is never lowered here.
    if (page.highestPlane < c.plane)
        page.highestPlane = c.plane;

    c.SetEventFlags(r.Text(PGDEVN));
    c.SetBackColor(r.Text(PGDBCR));
    c.SetBorder(r.Int(PGDBDR));
    // Comes after SetBorder because it tests borderKind. The link is set on both sides: the
    // control points to the shape, and the shape is marked as a caption shape.
    if (c.borderKind == 2 && x.lastShape != nullptr) {
        c.captionShape = x.lastShape;
        x.lastShape->isCaptionShape = true;
    } else {
        c.captionShape = nullptr;
    }
    c.SetAlignment(r.Int(PGDJTF));

    switch (typeCode) {
    case 1: Label(); break;
    case 2: Input(); break;
    case 3: Check(); break;
    case 4: Radio(); break;
    case 5: Button(); break;
    case 6: Combo(); break;
    case 7: Draw(); break;
    case 8: List(); break;
    case 9: Table(); break;
    case 10: Shape(); break;
    case 11: Image(); break;
    case 12: Chart(); break;
    case 13: Looper(); break;
    case 14: BoundLabel(); break;
    default: return;  // no type-specific part
    }
    // Restores the flag only for types that called Quiet(). The early return for unknown codes
    // skips nothing, as no type method has run by then.
    if (m_quiet)
        c.SetChangeEventEnabled(m_quietFlag);
}

void RowLoader::Label()
{
    ClassSettings();  // word wrap (column 106)
    Visible();
    c.foreColor = r.Text(PGDFNC);
    WindowId();
    c.SetText(r.Text(PGDTXT));
    Enabled(false);
    Create(false);
    ToTopOfSiblings();
    // Makes the same test as Create(true), but after the window has been raised.
    if (r.Text(PGDFOR) == u"1" && c.GetWindow() != nullptr)
        page.initialFocusControl = c.GetWindow();
}

void RowLoader::Input()
{
    // Set before ClassSettings, so the class already finds this row's kind when it reads its own
    // columns.
    c.valueKind = r.Int(PGDIPT);
    Quiet();
    ClassSettings();  // multi-line, mask, column 66, column 29, limits, flags
    Visible();
    c.valueLoaded = true;
    c.mandatory = r.Int(PGDMND) == 1;
    Binding(false);
    c.foreColor = r.Text(PGDFNC);
    WindowId();
    // Kind 6 starts with the terminal code and ignores the default value column.
    const CString defaultValue = c.valueKind == 6 ? TerminalCodeOf(page.appState) : r.Text(PGDDFV);
    c.Enable(r.Text(PGDEDT) != u"0");
    // "0" disables the input, "2" leaves it enabled but read-only, and other texts leave it
    // editable.
    c.SetReadOnly(r.Text(PGDEDT) == u"2");
    c.SetHintText(r.Text(PGDHTX));
    // Binding left the indexes at -1, so they are set before SetValue. With default "5" and PGDSVR
    // 3, the value is set while boundGlobalVariable is already 3.
    if (!defaultValue.IsEmpty() || r.Int(PGDATF) == 1 || c.valueKind == 5 || c.valueKind == 6)
        Variables();
    if (!defaultValue.IsEmpty())
        c.SetValue(defaultValue);
    c.RefreshDisplayedValue();
    Create(true);
    // Covers the inputs that skipped the earlier call; for the others it writes the same numbers
    // again.
    Variables();
}

void RowLoader::Check()
{
    ClassSettings();  // check style, on and off values
    Visible();
    c.valueLoaded = true;
    c.foreColor = r.Text(PGDFNC);
    WindowId();
    Binding(false);
    c.valueKind = r.Int(PGDIPT);
    c.SetText(r.Text(PGDTXT));
    Enabled(false);
    Create(true);
    Variables();
}

void RowLoader::Radio()
{
    Quiet();
    ClassSettings();  // entry source, number of columns
    c.valueLoaded = true;
    Visible();
    c.foreColor = r.Text(PGDFNC);
    Binding(true);
    c.valueKind = r.Int(PGDIPT);
    c.mandatory = r.Int(PGDMND) == 1;
    Enabled(true);
    Create(false);
    Variables();
    Fill();
    // Set whether or not Fill() added items.
    c.contentLoaded = true;
}

void RowLoader::Button()
{
    ClassSettings();
    Visible();
    c.foreColor = r.Text(PGDFNC);
    WindowId();
    c.SetText(r.Text(PGDTXT));
    Enabled(false);
    Create(true);
}

void RowLoader::Combo()
{
    ClassSettings();  // display style, drop-down height, entry source
    // The rectangles grow downward by the drop-down height (the second one only when
    // the project lays out the second orientation).
    int32_t dropDown = r.Int(PGDELH);
    // An empty, non-numeric, zero or negative height becomes 100, so a combo with bottom 40 then
    // ends at 140. The second rectangle grows by the same unscaled amount.
    if (dropDown <= 0)
        dropDown = 100;
    c.designRect[0].bottom += dropDown;
    const int rotationMode = LayoutOf(page.appState).rotationMode;
    if (rotationMode == 2 || rotationMode == 3)
        c.designRect[1].bottom += dropDown;
    Quiet();
    Visible();
    c.valueLoaded = true;
    c.valueKind = r.Int(PGDIPT);
    Binding(true);
    c.foreColor = r.Text(PGDFNC);
    WindowId();
    c.mandatory = r.Int(PGDMND) == 1;
    Enabled(false);
    Create(true);
    Variables();
    Fill();
    c.contentLoaded = true;
}

void RowLoader::Draw()
{
    ClassSettings();
    Visible();
    // Writes the field only; unlike the other types, Draw does not call Enable.
    c.enabled = r.Text(PGDEDT) != u"0";
    WindowId();
    Create(true);
}

void RowLoader::List()
{
    ClassSettings();  // display style, entry source, item height
    Quiet();
    Visible();
    c.valueLoaded = true;
    c.valueKind = r.Int(PGDIPT);
    Binding(true);
    c.foreColor = r.Text(PGDFNC);
    c.mandatory = r.Int(PGDMND) == 1;
    WindowId();
    Enabled(false);
    Create(true);
    Variables();
    // Runs after Create and Variables, so the window and variable indexes are in place, and before
    // Run restores the change events.
    Fill();
    c.contentLoaded = true;
}

void RowLoader::Table()
{
    ClassSettings();  // header, display style, entry source, columns
    Quiet();
    Visible();
    c.contentLoaded = true;
    c.foreColor = r.Text(PGDFNC);
    c.SetForeColor(c.foreColor);
    WindowId();
    Enabled(false);
    Create(true);
}

void RowLoader::Shape()
{
    ClassSettings();  // style, line width and style, corners, sides
    Visible();
    // Shape takes its colour from PGDFCR, where the other types use PGDFNC.
    c.foreColor = r.Text(PGDFCR);
    if (r.Int(PGDSTP) == 1) {
        // A line is as high as its width.
        const int32_t lineWidth = ClampDesignValue(int64_t{r.Int(PGDLHG)});
        c.designRect[0].bottom = c.designRect[0].top + lineWidth;
        // Adding 0.5 rounds the scaled width: width 3 with factor 1.5 gives 4.5 + 0.5 = 5.
        c.designRect[1].bottom =
            c.designRect[1].top + ClampDesignValue(lineWidth * page.geometry.verticalFactor[1] + 0.5);
    }
    Create(false);
}

void RowLoader::Image()
{
    ClassSettings();  // areas, image mode, picture folder and file
    c.valueLoaded = true;
    // Set one by one instead of through Binding, because an image gets no save columns and no
    // variables here.
    c.sourceTable = r.Text(PGDSID);
    c.lookupField = r.Text(PGDSFD);
    c.displayField = r.Text(PGDDFD);
    ColumnTypeAndMask();
    c.valueExpression = r.Text(PGDLEP);
    Visible();
    WindowId();
    Enabled(false);
    // Evaluates the expression stored above, so valueExpression must be set by now.
    c.SetValue(EvaluateExpression(page, c.valueExpression, nullptr, 1, 1));
    c.SetText(r.Text(PGDTXT));
    c.foreColor = r.Text(PGDFNC);
    Create(false);
    ToTopOfSiblings();
}

void RowLoader::Chart()
{
    ClassSettings();
    Visible();
    c.foreColor = r.Text(PGDFNC);
    WindowId();
    c.valueLoaded = true;
    c.SetText(r.Text(PGDTXT));
    Enabled(false);
    Create(true);
    c.contentLoaded = true;
}

void RowLoader::Looper()
{
    ClassSettings();  // layouts per orientation, entry source, item layout
    // differs: looper-visible-as-every-control
    // A Looper is visible at "1" as every other kind: the designer writes "1" for a shown
    // control, and the inverted reading would hide every Looper a project shows.
    Visible();
    c.contentLoaded = true;
    c.foreColor = r.Text(PGDFNC);
    c.SetForeColor(c.foreColor);
    WindowId();
    Enabled(false);
    Create(true);
}

void RowLoader::BoundLabel()
{
    ClassSettings();
    c.valueKind = r.Int(PGDIPT);
    Visible();
    c.valueLoaded = true;
    Enabled(true);
    Binding(false);
    c.foreColor = r.Text(PGDFNC);
    WindowId();
    // The default value is set while both variable indexes are still -1 from Binding; Variables()
    // follows at the end.
    c.SetValue(r.Text(PGDDFV));
    c.SetText(r.Text(PGDTXT));
    Create(true);
    Variables();
}

}  // namespace

const std::array<const char16_t*, kControlColumnCount>& ControlColumnNames()
{
    return kColumnNames;
}

int32_t ControlDefinitionRow::Int(ControlColumn column) const
{
    return StringToInt(columns[column]);
}

double ControlDefinitionRow::Double(ControlColumn column) const
{
    return StringToDouble(columns[column]);
}

ControlDefinitionRow ControlDefinitionRow::FromQuery(const Query& rows)
{
    ControlDefinitionRow row;
    // Copies the texts, so the row stays usable after the query moves on.
    for (int column = 0; column < kControlColumnCount; ++column)
        row.columns[column] = rows.GetField(column);
    return row;
}

CString ReadControlDefinitionRows(CMyFormDlg& page, int32_t parentId, Query& counts, Query& rows)
{
    const CString table = QuoteSchemaPrefix(page.projectPrefix) + u"MFPGD";
    // Both ids are bound as text, hence the casts in the condition. The two statements share these
    // values.
    const std::vector<CString> values{page.pageId, IntToString(parentId)};
    const CString where = u" Where PGDIDJ = CAST(? AS INTEGER) And PGDPID=CAST(? AS INTEGER)";
    if (!counts.ExecuteWithValues(u"Select PGDTIP, Count(*) From " + table + where + u" Group By PGDTIP", values,
                                  true))
        return kControlsReadError + counts.errorText;
    if (!rows.ExecuteWithValues(u"Select " + SelectList() + u" From " + table + where + u" Order By PGDFOR Asc",
                                values, true))
        return kControlsReadError + rows.errorText;
    return CString();
}

void LoadControlFromRow(ControlBase& control, const ControlDefinitionRow& row, const ControlLoadContext& context)
{
    // Leaves the control untouched, and protects the RowLoader constructor, which dereferences the
    // page.
    if (context.page == nullptr)
        return;
    RowLoader(control, row, context).Run();
}

CString EntrySourcePrefix(const CMyFormDlg& page, const ControlDefinitionRow& row)
{
    const CString& database = row.Text(PGDDBP);
    if (database.IsEmpty())
        return page.projectPrefix;
    // Tables of the main project need no qualifier. Another name, say "Stock", gives "Stock.".
    if (database == MainProjectNameOf(page.appState))
        return CString();
    return database + u".";
}
