// The main frame's commands. Each one that pauses the engine resumes it
// before it returns, except those that open a modeless page or dialog: the
// page's close notification resumes it.
#include "frontend/MainFrame.h"

#include "common/zorvan/MessagePresenter.h"
#include "engine/Engine.h"
#include "engine/Module.h"
#include "engine/ModuleDesc.h"
#include "frontend/AboutView.h"
#include "frontend/ConsoleDialog.h"
#include "frontend/FailedOpenMessage.h"
#include "frontend/FileDialog.h"
#include "frontend/GameLoop.h"
#include "frontend/GlobalSettingsPage.h"
#include "frontend/HtmlHostDialog.h"
#include "frontend/StopDialog.h"
#include "platform/ondrel/Window.h"
#include "engine/QtString.h"

#include <QApplication>
#include <QFileInfo>

#include <string>

namespace {

bool AskYesNo(wchar_t const *question)
{
    return Zorvan::presentMessage(Zorvan::String(question), Zorvan::String(L"Confirm"), MB_YESNO) == IDYES;
}

} // namespace

// Dispatches one command id. Module ids form a range, and the id's offset from ID_SELECT_MODULE
// becomes the module index: ID_SELECT_MODULE + 2 asks for module 2. Slot ids are tried next,
// through OnSlotCommand, and only ids that neither range claims reach the switch. Any exception a
// handler throws is caught below and reported, so none leaves this method.
void MainFrame::OnCommand(int id)
{
    try {
        if (id >= ID_SELECT_MODULE && id <= ID_SELECT_MODULE_LAST) {
            OnSelectModule(id - ID_SELECT_MODULE);
        } else if (!OnSlotCommand(id)) {
            switch (id) {
            case ID_TOOLS:
            case ID_SAVE:
            case ID_LOAD:
            case ID_HELP_INDEX:
                // These four ids each open a popup, and ShowPopup is handed the id itself to tell
                // which one.
                ShowPopup(id);
                break;
            case ID_PLAY:
                OnPlay();
                break;
            case ID_PAUSE:
                OnPause();
                break;
            case ID_RESET:
                OnReset();
                break;
            case ID_GLOBAL_SETTINGS:
                OnGlobalSettings();
                break;
            case ID_CONSOLE:
                OnConsole();
                break;
            case ID_FILE_OPEN:
                OnFileOpen();
                break;
            case ID_APP_ABOUT:
                OnAbout();
                break;
            case ID_APP_EXIT:
                OnExit();
                break;
            default: // the popups' headers, 57667 and anything unknown
                break;
            }
        }
    } catch (...) {
        // Reached for any thrown type; a handler that paused the engine before throwing is not
        // resumed here.
        ReportCaughtException();
    }
}

// Returns true when the id falls in one of the two half-open ranges of kSlots ids, with save slots
// tested before load slots. The slot number handed on is measured from that section's header id,
// not from its first slot id.
bool MainFrame::OnSlotCommand(int id)
{
    if (id >= ID_SAVE_SLOT && id < ID_SAVE_SLOT + kSlots) {
        OnSaveSlot(id - ID_SAVE_HEADER);
        return true;
    }
    if (id >= ID_LOAD_SLOT && id < ID_LOAD_SLOT + kSlots) {
        OnLoadSlot(id - ID_LOAD_HEADER);
        return true;
    }
    return false;
}

// CheckState runs on the active module before the user's pause is lifted. The refresh afterwards
// makes the view, toolbar and command states follow the new state. With no engine, nothing
// happens.
void MainFrame::OnPlay()
{
    if (!m_engine)
        return;
    if (ZorvanEngine::Module *active = m_engine->GetActiveModule())
        active->CheckState();
    // The user's own pause is kept apart from the Pause/Resume pairs that dialogs use, so lifting
    // it leaves any dialog's pause in place.
    m_engine->UserResume();
    RefreshViewAndToolBar();
    UpdateCommandStates();
}

// Mirror of OnPlay: the same checks and refreshes, but it sets the user's pause instead of lifting
// it.
void MainFrame::OnPause()
{
    if (!m_engine)
        return;
    if (ZorvanEngine::Module *active = m_engine->GetActiveModule())
        active->CheckState();
    m_engine->UserPause();
    RefreshViewAndToolBar();
    UpdateCommandStates();
}

void MainFrame::OnReset()
{
    if (!m_engine)
        return;
    ZorvanEngine::Module *active = m_engine->GetActiveModule();
    if (active)
        active->CheckState();
    // Without a running game, no question is asked and only the command states are updated.
    if (m_engine->IsRunning()) {
        m_engine->Pause();
        // The engine is paused while the question is up and resumed whatever the answer, so the
        // Pause is always balanced. On No, the game goes on untouched.
        if (AskYesNo(L"This will reset the current game, are you sure you wish to do this?")) {
            m_engine->Reset();
            m_engine->UpdateSettings();
        }
        m_engine->Resume();
    }
    UpdateCommandStates();
}

// Does nothing without an engine, an active module and a running game. Otherwise it pauses the
// engine, saves, and resumes before returning.
void MainFrame::OnSaveSlot(int slot)
{
    ZorvanEngine::Module *active = m_engine ? m_engine->GetActiveModule() : nullptr;
    if (!active || !m_engine->IsRunning())
        return;
    m_engine->Pause();
    // Asked of the files as they are now: a slot that holds only another
    // image's state is saved into without a question (that state is kept).
    active->CheckState();
    // The question is asked only when the slot already holds a state, so an empty slot is saved
    // into at once. Answering No leaves the slot as it was.
    if (!active->HasState(slot) || AskYesNo(L"Are you sure you wish to overwrite this saved game?"))
        active->SaveState(slot);
    m_engine->Resume();
    UpdateCommandStates();
}

// Loads only a slot that holds a state. Either way the engine is resumed and then user-resumed, so
// a game the user had paused runs again after any load command.
void MainFrame::OnLoadSlot(int slot)
{
    ZorvanEngine::Module *active = m_engine ? m_engine->GetActiveModule() : nullptr;
    if (!active || !m_engine->IsRunning())
        return;
    m_engine->Pause();
    if (active->HasState(slot))
        active->LoadState(slot);
    m_engine->Resume();
    m_engine->UserResume();
    UpdateCommandStates();
}

// An index outside 0..GetModuleCount()-1 yields no module. The active module is reused when its
// descriptor is the one at that index; otherwise OpenModule opens the module at that index.
void MainFrame::OnSelectModule(int index)
{
    if (!m_engine)
        return;
    m_engine->Pause();
    ZorvanEngine::Module *module = nullptr;
    if (index >= 0 && index < m_engine->GetModuleCount()) {
        ZorvanEngine::Module *active = m_engine->GetActiveModule();
        module = active && active->GetDesc() == m_engine->GetModuleDesc(index) ? active : m_engine->OpenModule(index);
    }
    // Set on every call, and set to null when no module was found.
    m_settingsModule = module;
    if (module)
        module->ShowProperties(); // its page's close notification resumes
    else
        m_engine->Resume();
}

void MainFrame::OnGlobalSettings()
{
    // Returns before pausing when the settings page is missing, so no pause is left without a page
    // to end it.
    if (!m_engine || !m_globalSettings)
        return;
    m_engine->Pause();
    m_globalSettings->Show(this);
}

void MainFrame::OnConsole()
{
    if (!m_engine)
        return;
    m_engine->Pause();
    ShowConsole();
}

// Does no pausing of its own: OnConsole and RunFileOrReport pause before calling it. Without a
// console dialog, it does nothing.
void MainFrame::ShowConsole()
{
    if (m_console)
        m_console->Show(this);
}

void MainFrame::OnAbout()
{
    // All three objects must exist, or the engine is never paused and nothing is shown.
    if (!m_engine || !m_htmlHost || !m_about)
        return;
    m_engine->Pause();
    m_htmlHost->Show(m_about, this);
    m_htmlHost->SetTitle(Zorvan::String(L"About Quintar"));
}

// Must run before OnConsole, ShowConsole or OnAbout; until then those commands quietly do nothing.
void MainFrame::CreateDialogs()
{
    m_console = new ConsoleDialog;
    m_about = new AboutView;
    m_htmlHost = new HtmlHostDialog;
}

// Each pointer is set back to null after its delete, so later commands see the missing dialog and
// return. The host is deleted before the view it shows.
void MainFrame::DeleteDialogs()
{
    delete m_htmlHost;
    m_htmlHost = nullptr;
    delete m_about;
    m_about = nullptr;
    delete m_console;
    m_console = nullptr;
}

void MainFrame::OnFileOpen()
{
    if (!m_engine)
        return;
    PropertyMap &settings = m_engine->GetSettings();
    OpenFileRequest request;
    // The filter is built as pipe-separated name|pattern pairs: one pair per module, then the two
    // fixed entries, and the trailing "||" ends the list.
    for (int i = 0; i < m_engine->GetModuleCount(); ++i)
        request.filter += ToQString(m_engine->GetModuleDesc(i)->GetFileFilter());
    request.filter += QStringLiteral("All Files (*.*)|*.*|Zip Files (*.zip)|*.zip||");
    request.filterIndex = settings.GetInt(L"DefaultExt");
    request.initialFolder = ToQString(settings.GetString(L"ROMPath"));

    // Paused only after the request is built. The Resume further down balances this Pause whether
    // or not a file was chosen.
    m_engine->Pause();
    bool const custom = settings.GetBoolean(L"CustomFileDlg");
    // The custom dialog is always owned by the frame. The system dialog is owned by the active
    // window, falling back to the frame when there is none.
    QWidget *owner = custom ? this : QApplication::activeWindow();
    if (GetOpenFileName(owner ? owner : this, request, custom)) {
        // The whole folder, whichever dialog chose the file, so that the
        // next dialog opens where this one ended.
        QString const folder = QFileInfo(request.path).absolutePath();
        // The folder and filter index are stored only on success, so a cancelled dialog keeps the
        // previous ones.
        settings.Set(L"ROMPath", ToZorvanString(folder), false);
        settings.Set(L"DefaultExt", request.filterIndex, false);
        RunFileOrReport(ToZorvanString(request.path));
    }
    // Runs after both success and cancel, and after a failed open too. In that case
    // RunFileOrReport's own extra Pause stays in force until the Console closes.
    if (ZorvanEngine::Module *active = m_engine->GetActiveModule())
        active->CheckState();
    m_engine->UpdateSettings();
    m_engine->Resume();
    UpdateCommandStates();
}

// Returns true when the engine starts the file. Otherwise it shows the engine's refusal, wrapped
// by FailedOpenMessage, in an untitled OK box, then shows the Console and returns false. For the
// reason "the file is empty", the box reads "...unable to open the file: the file is empty.  The
// console will now be displayed."
bool MainFrame::RunFileOrReport(Zorvan::String const &path)
{
    if (!m_engine)
        return false;
    if (m_engine->RunFile(path))
        return true;
    Zorvan::presentMessage(ToZorvanString(FailedOpenMessage(ToQString(ZorvanEngine::Engine::GetRefusal()))),
                           Zorvan::String(), MB_OK);
    m_engine->Pause(); // until the Console is closed
    ShowConsole();
    return false;
}

void MainFrame::OnTerminationSignal()
{
    // "Exit Quintar" without the question: the game closes the normal way,
    // its battery save written and the settings kept.
    if (m_engine) {
        m_engine->Shutdown();
        UpdateCommandStates();
    }
    // Without a game loop, nothing stops the program here.
    if (m_loop)
        m_loop->Quit(0);
}

void MainFrame::OnExit()
{
    // With no engine, there is no game to ask about, so the program quits at once without a
    // question.
    if (!m_engine) {
        if (m_loop)
            m_loop->Quit(0);
        return;
    }
    m_engine->Pause();
    if (m_engine->IsRunning()) {
        // With a running game, the stop dialog decides. On Accepted, the game shuts down for
        // either choice, but the program quits only for ExitQuintar. Any other result leaves the
        // game running.
        StopDialog stop(this, true);
        if (stop.exec() == QDialog::Accepted) {
            bool const exitProgram = stop.GetChoice() == StopDialog::ExitQuintar;
            m_engine->Shutdown();
            UpdateCommandStates();
            if (exitProgram && m_loop)
                m_loop->Quit(0);
        }
    } else if (AskYesNo(L"Are you sure you want to exit Quintar?") && m_loop) {
        m_loop->Quit(0);
    }
    // Balances the Pause above in every branch, including the ones that have just asked the loop
    // to quit.
    m_engine->Resume();
}
