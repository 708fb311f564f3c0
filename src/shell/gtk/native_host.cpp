/*
 * Answers the page's requests for dialogs, clipboard access and a restart, using GTK and
 * posix_spawn. Dialogs and clipboard reads run a nested main loop until there is an answer, so
 * other signals can be handled before such a call returns. Dismissing a dialog is an ordinary
 * result and not an error: a question yields false, a file chooser null. A restart spawns the new
 * process first and ends this one only once that has worked.
 */
#include <spawn.h>

#include <cstring>
#include <stdexcept>

#include "shell/gtk/glib_handles.hpp"
#include "shell/gtk/main_window.hpp"

extern char** environ;

namespace kestrafin::shell {
namespace {

// A modal message dialog over `parent`, destroyed when it goes out of scope.
struct ModalDialog {
  GtkWidget* dialog;
  // GTK itself holds a reference to a toplevel window, so it has to be destroyed; dropping a
  // reference would leave it on screen.
  ~ModalDialog() { gtk_widget_destroy(dialog); }
  int run() { return gtk_dialog_run(GTK_DIALOG(dialog)); }
};

}  // namespace

// "message" shows OK and yields null, "ask" shows Yes and No, and any other operation shows OK and
// Cancel; the last two yield a boolean.
Outcome MainWindow::message_dialog(std::string_view operation, const MessageDialogRequest& request) {
  GtkMessageType type = request.kind == "error"     ? GTK_MESSAGE_ERROR
                        : request.kind == "warning" ? GTK_MESSAGE_WARNING
                                                    : GTK_MESSAGE_INFO;
  // A question overrides the requested kind: "ask" with kind "error" still shows the question
  // style.
  if (operation != "message") type = GTK_MESSAGE_QUESTION;
  GtkButtonsType buttons = operation == "message" ? GTK_BUTTONS_OK
                           : operation == "ask"   ? GTK_BUTTONS_YES_NO
                                                  : GTK_BUTTONS_OK_CANCEL;
  // The "%s" format keeps percent signs in the message from being read as printf directives.
  ModalDialog shown{
      gtk_message_dialog_new(GTK_WINDOW(window_), GTK_DIALOG_MODAL, type, buttons, "%s", request.message.c_str())};
  gtk_window_set_title(GTK_WINDOW(shown.dialog), request.title.value_or("Kestrafin").c_str());
  int answer = shown.run();
  if (operation == "message") return nullptr;
  // A button set offers either Yes or OK, so one test serves both. Closing the dialog gives
  // another response and counts as false.
  return Json(answer == GTK_RESPONSE_YES || answer == GTK_RESPONSE_OK);
}

// Yields null when cancelled, a single path as a string, and an array whenever several were
// allowed, even if one was picked. Saving takes precedence: it switches off both folder selection
// and multiple selection.
Outcome MainWindow::file_dialog(const FileDialogRequest& request) {
  bool saving = request.saving;
  bool folders = !saving && request.directory;
  auto action = saving ? GTK_FILE_CHOOSER_ACTION_SAVE
                       : (folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
  GObjectPtr<GtkFileChooserNative> chooser(gtk_file_chooser_native_new(
      request.title.value_or(saving ? "Save" : "Open").c_str(), GTK_WINDOW(window_), action, nullptr, nullptr));
  auto* files = GTK_FILE_CHOOSER(chooser.get());
  bool multiple = !saving && request.multiple;
  gtk_file_chooser_set_select_multiple(files, multiple);
  if (saving) gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
  // An existing folder is simply opened. When saving to "/tmp/out/a.txt", the chooser starts in
  // "/tmp/out" with "a.txt" as the suggested name; if that folder doesn't exist, only the name is
  // filled in.
  if (const auto& start = request.default_path) {
    if (g_file_test(start->c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(files, start->c_str());
    } else if (saving) {
      GCharPtr folder(g_path_get_dirname(start->c_str()));
      GCharPtr name(g_path_get_basename(start->c_str()));
      if (g_file_test(folder.get(), G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(files, folder.get());
      gtk_file_chooser_set_current_name(files, name.get());
    } else {
      gtk_file_chooser_set_filename(files, start->c_str());
    }
  }
  for (const auto& given : request.filters) {
    auto* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, given.name.c_str());
    // Extensions are expected without a dot: "png" becomes the pattern "*.png".
    for (const auto& extension : given.extensions) gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
    gtk_file_chooser_add_filter(files, filter);
  }
  Json chosen = nullptr;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser.get())) == GTK_RESPONSE_ACCEPT) {
    // The caller owns both the list and its strings, so both are freed once the paths are copied
    // into the JSON array.
    GSList* names = gtk_file_chooser_get_filenames(files);
    Json paths = Json::array();
    for (GSList* at = names; at; at = at->next) paths.push_back(static_cast<char*>(at->data));
    g_slist_free_full(names, g_free);
    if (!paths.empty()) chosen = multiple ? paths : paths[0];
  }
  return chosen;
}

void MainWindow::write_clipboard(const std::string& text) {
  auto* board = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(board, text.c_str(), static_cast<gint>(text.size()));
  // Asks the desktop's clipboard manager to keep the text, so that it can outlive this process.
  gtk_clipboard_store(board);
}

std::optional<std::string> MainWindow::read_clipboard() {
  // Waits for the clipboard's owner to answer; null means there was no text to be had.
  GCharPtr text(gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD)));
  if (!text) return std::nullopt;
  return std::string(text.get());
}

bool MainWindow::ask_yes_no(const std::string& title, const std::string& text) {
  ModalDialog shown{gtk_message_dialog_new(GTK_WINDOW(window_), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                           GTK_BUTTONS_YES_NO, "%s", text.c_str())};
  gtk_window_set_title(GTK_WINDOW(shown.dialog), title.c_str());
  // Closing the dialog without an answer counts as no.
  return shown.run() == GTK_RESPONSE_YES;
}

// /proc/self/exe leads to the running binary itself, whatever argv[0] says and wherever the
// current folder is.
void MainWindow::relaunch() { replace_process("/proc/self/exe", options_.argv); }

// Takes the arguments by value because argv needs writable pointers into strings that live until
// the spawn returns. The list must end in a null pointer, and `program` must be a path, since
// posix_spawn does not search PATH.
void replace_process(const char* program, std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns the error number instead of setting errno. On failure the exception leaves
  // this process running.
  if (int error = posix_spawn(&pid, program, nullptr, nullptr, argv.data(), environ); error != 0) {
    throw std::runtime_error(std::string("cannot start the program again: ") + std::strerror(error));
  }
  end_process(0);
}

}  // namespace kestrafin::shell
