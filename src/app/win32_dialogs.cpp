// The studio's dialogs on Windows: the common file dialogs (GetOpenFileNameW,
// GetSaveFileNameW), a name box built in memory (Windows has no stock text
// prompt) and MessageBoxW, all by their wide-character calls.
#include "app/studio_dialogs.h"

#include <windows.h>

#include <commdlg.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "app/win32_text.h"

namespace oxa {
namespace {

// Returns the chosen path, or nullopt when the user cancels or the dialog fails. The zero-filled
// buffer receives the path, so the preset name stays terminated.
std::optional<std::filesystem::path> runFileDialog(HWND owner, bool save, const std::filesystem::path& folder) {
    std::wstring file(32768, L'\0'); // long paths
    if (save) wcscpy(file.data(), L"master.wav");
    // Kept in a local because ofn points into it until the dialog returns. An empty folder passes
    // null, and the dialog then picks its own start.
    const std::wstring initialDir = folder.wstring();
    // Filter pairs, each string ended by a NUL and the list by two.
    static const wchar_t importFilter[] = L"WAV audio (*.wav)\0*.wav\0All files (*.*)\0*.*\0";
    static const wchar_t exportFilter[] = L"WAV 24-bit (*.wav)\0*.wav\0";
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = save ? exportFilter : importFilter;
    ofn.lpstrFile = file.data();
    // The size is counted in wide characters: the buffer's whole length.
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrInitialDir = initialDir.empty() ? nullptr : initialDir.c_str();
    ofn.lpstrTitle = save ? L"Export master" : L"Import karaoke";
    ofn.lpstrDefExt = L"wav";
    // OFN_NOCHANGEDIR keeps the dialog from changing the process's current directory. Saving asks
    // before overwriting, and opening accepts only an existing file.
    ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR |
                (save ? OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST : OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
    const BOOL chosen = save ? ::GetSaveFileNameW(&ofn) : ::GetOpenFileNameW(&ofn);
    if (!chosen) return std::nullopt;
    // c_str() stops at the first NUL, so the buffer's unused zeros are dropped.
    return std::filesystem::path(file.c_str());
}

// A dialog template written word by word: the header, then each control
// aligned to a double word, in dialog units.
class DialogTemplate {
public:
    // DS_CENTER places the box, so the zero x and y are ignored. DS_SETFONT requires the point
    // size and face name after the title. The controls count must equal the number of control()
    // calls.
    DialogTemplate(const wchar_t* title, short cx, short cy, WORD controls) {
        dword(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
        dword(0);
        words_.push_back(controls);
        for (short v : {short(0), short(0), cx, cy}) words_.push_back(static_cast<WORD>(v));
        words_.push_back(0); // no menu
        words_.push_back(0); // the standard dialog class
        text(title);
        words_.push_back(9); // point size
        text(L"Segoe UI");
    }
    // atom: 0x0080 button, 0x0081 edit, 0x0082 static.
    void control(DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom, const wchar_t* title) {
        // Each item template has to start on a double-word boundary, and the vector holds words,
        // so an odd size gets one word of padding.
        if (words_.size() % 2) words_.push_back(0);
        dword(style | WS_CHILD | WS_VISIBLE);
        dword(0);
        for (short v : {x, y, cx, cy}) words_.push_back(static_cast<WORD>(v));
        words_.push_back(id);
        // 0xFFFF marks the next word as a predefined class atom rather than a class name.
        words_.push_back(0xFFFF);
        words_.push_back(atom);
        text(title);
        words_.push_back(0); // no creation data
    }
    // The pointer is valid only until the next push_back or the object's end, so it is taken after
    // every control is added.
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    // The low word is stored first, as the template's layout expects.
    void dword(DWORD v) {
        words_.push_back(LOWORD(v));
        words_.push_back(HIWORD(v));
    }
    void text(const wchar_t* s) {
        while (*s) words_.push_back(static_cast<WORD>(*s++));
        words_.push_back(0);
    }
    std::vector<WORD> words_;
};

// Ties the edit control in askName's template to its lookups in nameBoxProc.
constexpr WORD kNameEditId = 100;

// The std::wstring passed as lParam carries the starting name in and the edited name out. It is
// stored in DWLP_USER on WM_INITDIALOG so that later messages can find it.
INT_PTR CALLBACK nameBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* name = reinterpret_cast<std::wstring*>(::GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        name = reinterpret_cast<std::wstring*>(lParam);
        const HWND edit = ::GetDlgItem(dialog, kNameEditId);
        ::SetWindowTextW(edit, name->c_str());
        ::SendMessageW(edit, EM_SETSEL, 0, -1);
        ::SetFocus(edit);
        // Returning FALSE stops the dialog manager from moving the focus to its own first choice.
        return FALSE; // the focus is set here
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            const HWND edit = ::GetDlgItem(dialog, kNameEditId);
            // Room is made for the terminator that GetWindowTextW writes, and the string is then
            // trimmed to the text. For example, "Vox" gives length 3, a 4-character buffer, then
            // size 3.
            const int length = ::GetWindowTextLengthW(edit);
            name->assign(static_cast<std::size_t>(length) + 1, L'\0');
            ::GetWindowTextW(edit, name->data(), length + 1);
            name->resize(static_cast<std::size_t>(length));
            ::EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            ::EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    default: break;
    }
    // FALSE leaves unhandled messages to the default dialog processing.
    return FALSE;
}

// A 200 × 62 dialog-unit box with a label, the edit field and OK and Cancel. BS_DEFPUSHBUTTON
// makes Enter press OK. The name crosses between UTF-8 and wide text at both ends. Cancel or a
// failed dialog gives nullopt.
std::optional<std::string> askName(HWND owner, const std::string& current) {
    DialogTemplate box(L"Rename track", 200, 62, 4);
    box.control(SS_LEFT, 7, 7, 186, 9, 0xFFFF, 0x0082, L"Track name:");
    box.control(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 18, 186, 13, kNameEditId, 0x0081, L"");
    box.control(BS_DEFPUSHBUTTON | WS_TABSTOP, 89, 40, 50, 14, IDOK, 0x0080, L"OK");
    box.control(BS_PUSHBUTTON | WS_TABSTOP, 143, 40, 50, 14, IDCANCEL, 0x0080, L"Cancel");
    std::wstring name = utf8ToWide(current);
    const INT_PTR result = ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), box.get(), owner, nameBoxProc,
                                                     reinterpret_cast<LPARAM>(&name));
    if (result != IDOK) return std::nullopt;
    return wideToUtf8(name);
}

} // namespace

StudioDialogs StudioDialogs::standard() {
    StudioDialogs d;
    d.chooseImportFile = [](WindowHandle owner, const std::filesystem::path& folder) {
        return runFileDialog(owner, false, folder);
    };
    d.chooseExportFile = [](WindowHandle owner, const std::filesystem::path& folder) {
        return runFileDialog(owner, true, folder);
    };
    d.askTrackName = [](WindowHandle owner, const std::string& current) { return askName(owner, current); };
    // MB_DEFBUTTON2 makes No the default, so Enter alone does not confirm. Only Yes returns true.
    d.confirm = [](WindowHandle owner, const std::string& question) {
        return ::MessageBoxW(owner, utf8ToWide(question).c_str(), utf8ToWide(kStudioCaption).c_str(),
                             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
    };
    // This box has no owner window.
    d.showStartupFailure = [](const std::string& reason) {
        ::MessageBoxW(nullptr, utf8ToWide(reason).c_str(), utf8ToWide(kStudioCaption).c_str(), MB_OK | MB_ICONERROR);
    };
    return d;
}

namespace {

// Returns an empty path when the lookup fails. The returned buffer is released whether or not the
// call succeeded.
std::filesystem::path knownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::filesystem::path found;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, 0, nullptr, &path))) found = path;
    ::CoTaskMemFree(path);
    return found;
}

} // namespace

// Music is used only if it exists as a directory. The error_code keeps is_directory from throwing.
// Otherwise the profile folder is used, which is empty if that lookup fails too.
std::filesystem::path StudioDialogs::importFolder() {
    std::error_code ec;
    const std::filesystem::path music = knownFolder(FOLDERID_Music);
    if (!music.empty() && std::filesystem::is_directory(music, ec)) return music;
    return knownFolder(FOLDERID_Profile);
}

} // namespace oxa
