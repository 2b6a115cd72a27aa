/*
 * Connects the document tool to the real engine by collecting the addresses of its exports in a
 * local table and handing that to SetEngineApi, which copies it. From then on the tool reaches the
 * engine through Engine(), so this has to run before the first such call; ToolInit runs it ahead
 * of Init.
 */
#include "engine_imports.h"

#include "engine_api.h"

namespace foliotool {

void InstallEngineImports() {
    // Starts with every slot null, so an entry added to EngineApi but not assigned below makes
    // SetEngineApi refuse the whole table.
    EngineApi api = {};
    // The compiler checks each signature but not the pairing: pauseSelection and resumeSelection
    // have the same type, so swapping their exports would still build.
    api.startUp = foStartUp;
    api.shutDown = foShutDown;
    api.setCallbackFunction = foSetCallbackFunction;
    api.setCursor = foSetCursor;
    api.setPalette = foSetPalette;
    api.idle = foIdle;
    api.initDocument = foInitDocument;
    api.disposeDocument = foDisposeDocument;
    api.setUserLong = foSetUserLong;
    api.getUserLong = foGetUserLong;
    api.getWindow = foGetWindow;
    api.setEditState = foSetEditState;
    api.getEditState = foGetEditState;
    api.getCannedBrowserInfo = foGetCannedBrowserInfo;
    api.setBrowserInfo = foSetBrowserInfo;
    api.streamBegin = foStreamBegin;
    api.streamAdd = foStreamAdd;
    api.streamCancel = foStreamCancel;
    api.documentLength = foDocumentLength;
    api.getDocument = foGetDocument;
    api.saveDocument = foSaveDocument;
    api.display = foDisplay;
    api.activateWindow = foActivateWindow;
    api.deactivateWindow = foDeactivateWindow;
    api.mouseDown = foMouseDown;
    api.mouseMove = foMouseMove;
    api.mouseUp = foMouseUp;
    api.keyDown = foKeyDown;
    api.character = foChar;
    api.selectByPoint = foSelectByPoint;
    api.scrollBy = foScrollBy;
    api.scrollTo = foScrollTo;
    api.getViewSize = foGetViewSize;
    api.setViewSize = foSetViewSize;
    api.getSetDocumentSize = foGetSetDocumentSize;
    api.getMaxDocumentSize = foGetMaxDocumentSize;
    api.canPlaySelection = foCanPlaySelection;
    api.canPauseSelection = foCanPauseSelection;
    api.canResumeSelection = foCanResumeSelection;
    api.canStopSelection = foCanStopSelection;
    api.playSelection = foPlaySelection;
    api.pauseSelection = foPauseSelection;
    api.resumeSelection = foResumeSelection;
    api.stopPlayingSelection = foStopPlayingSelection;
    api.stopAllSound = foStopAllSound;
    api.enableSound = foEnableSound;
    api.getMediaInUse = foGetMediaInUse;
    api.getTextStyles = foGetTextStyles;
    api.getJustification = foGetJustification;
    api.canCreateHyperlink = foCanCreateHyperlink;
    api.createHyperlink = foCreateHyperlink;
    api.getSelectionRange = foGetSelectionRange;
    api.setSelectionRange = foSetSelectionRange;
    api.insertText = foInsertText;
    api.copy = foCopy;
    api.paste = foPaste;
    api.writeAllToPublicClipboard = foWriteAllToPublicClipboard;
    api.getDefaultPage = foGetDefaultPage;
    api.print = foPrint;
    // A refused table leaves the one in use unchanged; HasEngineApi tells whether any has been
    // installed.
    SetEngineApi(api);
}

} // namespace foliotool
