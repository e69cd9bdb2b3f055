// The project's own parameters (its MFTER rows) as project opening reads them, in the
// order it reads them, into the application state, the first page's settings and the
// splash settings; and the page geometry and scale factors worked out from them.
#pragma once

#include "platform/CString.h"
#include "platform/ui/Types.h"
#include "runtime/FirstPage.h"

#include <functional>

class AppState;
class Query;

// Read before the data database opens: DB_ENCRYPT_KEY unscrambled (the data key) and
// QVERSION (exifRotation when it starts "4.1.").
CString ReadDataKeyParameter(Query& query);
void ReadVersionParameter(AppState& state, Query& query);
// Read after the linked projects are attached: Voice_TTS, Voice_ASR and DEF_LANG.
void ReadVoiceAndLanguageParameters(AppState& state, Query& query);
// Read after the first-page row: every other parameter up to CURRENCY_DECIMAL_PLACES;
// also switches the data database's statement guard by SQL_INJECTION_OFF.
void ReadProjectParameters(AppState& state, Query& query);
// APP_RESIZE, read after the first page is built: coordinateScaling and, for 3, the
// rotation mode and the four scale factors.
void ReadResizeParameter(AppState& state, Query& query);

// The first page's settings from its row (columns of kFirstPageStatement) and the
// application state's folder, allowance and rotation mode.
FirstPageSettings FirstPageFromRow(const AppState& state, const Query& row);
// The rotated geometry and rotated flag by the rotation mode.
void SetRotatedGeometry(const AppState& state, FirstPageSettings& settings);
// The last four scale factors for coordinate scaling 3 (0 when all four are 1.0).
void ComputeScaleFactors(AppState& state);

// The splash dialog's settings (PRJ_SPLASH...).
struct SplashSettings {
    CString picture;               // PRJ_SPLASH: empty means no splash
    int duration = 0;              // milliseconds
    int transparencyMode = 0;
    ui::COLORREF transparentColor = 0;
    CString text;                  // evaluated on the first page
    CString fontName;
    int fontSize = 0;
    int fontProperties = 0;
    ui::COLORREF textColor = 0;
    CString textBackground;        // a colour text, "-1" for none
    int verticalAlignment = 0;
    int horizontalAlignment = 0;
};
// Reads the splash parameters; the text goes through `evaluate`. Only the picture is
// read when it is empty.
SplashSettings ReadSplashParameters(Query& query, const std::function<CString(const CString&)>& evaluate);
