/* The interfaces of the two speech libraries, QRV_TTS_DLL (speech output, UTF-16 texts,
 * 6 exports) and QRV_ASR_DLL (recognition, UTF-8 texts, 30 exports), shared by the voice
 * engine and the libraries built for it. A null result is success, otherwise an error
 * text that the library owns. The word record keeps the device's field order with native
 * pointers; the flags and the score that the library writes from its own threads are
 * atomics of the engine. */
#ifndef QCLIENT_VOICE_LIBRARIES_H
#define QCLIENT_VOICE_LIBRARIES_H

#include <stdint.h>

#ifdef __cplusplus
#include <atomic>
typedef std::atomic<uint8_t> QrvFlag;
typedef std::atomic<int32_t> QrvScore;
typedef std::atomic<uint64_t> QrvWindow;
extern "C" {
#else
typedef _Atomic uint8_t QrvFlag;
typedef _Atomic int32_t QrvScore;
typedef _Atomic uint64_t QrvWindow;
#endif

typedef uint16_t QrvChar; /* one UTF-16 unit */

/* One entry of a recognition word list. */
typedef struct RecognitionWord {
    QrvChar* text;              /* the word or phrase; empty for a free-value entry */
    int32_t kind;               /* 1 plain word; 2 to 7 a word with a value, or a free value */
    int32_t lengthCheck;        /* above 0: the value's length is checked */
    QrvChar* minimumLength;     /* decimal number of characters */
    QrvChar* maximumLength;     /* decimal number of characters, or "*" */
    uint8_t needsConfirmationWord;
    int32_t substitutionMode;   /* 2 or 3: the substitution list applies (kinds above 5) */
    uint8_t decimalAllowed;
} RecognitionWord;

/* QRV_TTS_DLL */
typedef const QrvChar* (*QrvTtsInitialize)(int32_t reserved, const QrvChar* folder, const QrvChar* languageName,
                                           const QrvChar* voiceName, QrvFlag* librarySignal, int32_t speed,
                                           int32_t volume);
typedef const QrvChar* (*QrvTtsSpeak)(int32_t reserved, const QrvChar* text, uint8_t mode);
typedef const QrvChar* (*QrvTtsSetSpeed)(int32_t reserved, int32_t speed);
typedef const QrvChar* (*QrvTtsSetVolume)(int32_t reserved, int32_t volume);
typedef const QrvChar* (*QrvTtsStop)(void);
typedef const QrvChar* (*QrvTtsUninitialize)(void);
/* Optional, of the speech library the build makes: the PCM device to speak on (UTF-8, the
 * device the program's other sounds use; empty for none), called before IInitialize. */
typedef const QrvChar* (*QrvTtsSetAudioOutput)(const char* device);

/* QRV_ASR_DLL */
typedef const char* (*QrvAsrInitialize)(int32_t reserved, const char* folder, const char* languageDescription,
                                        const RecognitionWord* words, int32_t wordCount, const char* confirmationWord,
                                        const char* activationWord, const char* writtenForms,
                                        const char* spokenForms, const char* decimalWord, int32_t trailingSilence,
                                        int32_t* accuracy, int32_t maxNBestSecondPass, int32_t firstPassDistance,
                                        int32_t initialBeamWidth, int32_t threadPriority, int32_t threadQuantum,
                                        int32_t extraEvent, QrvFlag* librarySignal, uint8_t startFlag,
                                        const char* qctPath, const char* qtcPath, const char* wordEvents,
                                        const char* qcuPath);
typedef const char* (*QrvAsrSelectWords)(int32_t reserved, const RecognitionWord* words, int32_t count,
                                         uint32_t threshold);
/* resultBuffer holds 1000 bytes; the library writes a zero-terminated UTF-8 text there,
 * the score through score (when not null) and posts message 1028 to *window (when not
 * null) in the background mode. */
typedef const char* (*QrvAsrActivateRecognizer)(int32_t reserved, uint8_t wait, int32_t timeoutMs, char* resultBuffer,
                                                QrvScore* score, QrvScore* secondResult, QrvWindow* window,
                                                uint8_t option, QrvFlag* busy, uint8_t noText,
                                                const char* requestText, int32_t requestNumber);
typedef const char* (*QrvAsrStopRecognizer)(void);
typedef const char* (*QrvAsrUninitialize)(void);
typedef const char* (*QrvAsrSetSignalStrength)(int32_t reserved, int32_t threshold, int32_t sensitivity);
typedef const char* (*QrvAsrSetDinamicCharAllias)(int32_t reserved, const char* written, const char* spoken);
typedef const char* (*QrvAsrGetSignalInfo)(int32_t reserved, int32_t* first, int32_t* second);
typedef const char* (*QrvAsrStartAudioRecording)(int32_t reserved, const char* path);
typedef const char* (*QrvAsrStopAudioRecording)(void);
/* Profile and training exports: the first argument of those that take any is a null
 * pointer; paths and words in UTF-8 (the SPA word in 8 bits), null for an empty text. */
typedef const char* (*QrvSpaApplyProfile)(void* reserved, const char* qsa, const char* qea, const char* qef,
                                          int32_t* number);
typedef const char* (*QrvSpaInitialize)(void* reserved, const char* vocabulary, QrvScore* confidence);
typedef const char* (*QrvSpaTerminate)(void);
typedef const char* (*QrvSpaLoadProfile)(void* reserved, const char* qsa, const char* qea, const char* qef,
                                         int32_t* number);
typedef const char* (*QrvSpaSaveProfile)(void* reserved, const char* qsa, const char* qea, const char* qef,
                                         const char* text, int32_t* number);
typedef const char* (*QrvSpaTrainWord)(void* reserved, const char* word, char* resultBuffer, QrvWindow* window);
typedef const char* (*QrvSpaStopTrainWord)(void);
typedef const char* (*QrvUswApplyProfile)(void* reserved, const char* path, uint8_t flag);
typedef const char* (*QrvUswInitialize)(void);
typedef const char* (*QrvUswTerminate)(void);
typedef const char* (*QrvUswLoadProfile)(void* reserved, const char* path);
typedef const char* (*QrvUswSaveProfile)(void* reserved, const char* path);
typedef const char* (*QrvUswTrainWord)(void* reserved, const char* word, QrvWindow* window);
typedef const char* (*QrvUswStopTrainWord)(void);
typedef const char* (*QrvUswAcceptTraining)(void* reserved, const char* word);
typedef const char* (*QrvUswRejectTraining)(void);
typedef const char* (*QrvUswRemoveWord)(void* reserved, const char* word);
typedef const char* (*QrvUswRemoveStoredWord)(void* reserved, const char* path, const char* word);
/* The trained words as one text, separated by U+0004, owned by the library until given
 * back with IUSW_FreeTrainedWordsList. */
typedef const char* (*QrvUswFetchTrainedWords)(void* reserved, const char* path, char** words);
typedef const char* (*QrvUswFreeTrainedWords)(void* reserved, char* words);

#ifdef __cplusplus
}
#endif

#endif
