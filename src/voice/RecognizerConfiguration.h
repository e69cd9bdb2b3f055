// The recognizer's set-up from the project: the voice terminal parameters, the MFMLV
// words and the words and patterns of every recognise action, handed to the recognition
// library in one initialisation.
#pragma once

#include "platform/CString.h"

class AppState;
struct ErrorRecord;

namespace voice {

struct VocabularyFiles {
    CString qct, qtc, qcu;
};
// The application folder's vocabulary files of a language code ("ENU" ...).
VocabularyFiles VocabularyFilesOf(const AppState& state, const CString& languageCode);

// True when the library was initialised; false with the reason in the record (when one
// is given) and, with showMessages, in a message box.
bool ConfigureSpeechRecognizer(int32_t language, const CString& acousticModel, const VocabularyFiles& files,
                               bool showMessages, AppState& state, ErrorRecord* record, const CString& prefix);

}  // namespace voice
