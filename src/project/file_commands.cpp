/*
 * Adapts the file tree, text search and CSV export commands to the functions that do the work,
 * turning their arguments into options and their results into an Outcome. The search builds its
 * whole reply before returning, while the tree is written only on delivery.
 */
#include "project/file_commands.hpp"

#include "core/app.hpp"
#include "core/command.hpp"
#include "core/json_text.hpp"
#include "project/csv_export.hpp"
#include "project/file_search.hpp"
#include "project/file_tree.hpp"
#include "project/fileutils.hpp"

namespace kestrafin::project {
namespace {

Outcome get_file_tree(CommandContext&, const cmd::GetFileTree::Args& args) {
  FileTreeOptions options;
  options.file_types = args.fileTypes.entries();
  options.expand_preferences = args.expandPreferences;
  options.allow_all_files = args.allowAllFiles;
  options.hide_empty_dir = args.hideEmptyDir;
  options.expand_all = args.expandAll;
  // The walk runs as the reply is delivered, its text passed on while it is written.
  return Outcome::success_written([dir_path = args.dirPath, options = std::move(options)](TextSink& sink) {
    // The closure owns its path and options, so it does not depend on `args` still existing when
    // the reply is delivered.
    write_file_tree(dir_path, options, sink);
  });
}

Outcome search_text_in_files(CommandContext&, const cmd::SearchTextInFiles::Args& args) {
  SearchRequest request{args.text, args.fileExtensions, args.matchContent};
  std::string paths = "[";
  for (const auto& path : search_in_folder(args.basePath, request)) {
    // One such path fails the whole command, and the paths gathered so far are dropped.
    if (!is_valid_utf8(path)) return Outcome::failure("path contains invalid UTF-8 characters");
    if (paths.size() > 1) paths.push_back(',');
    append_json_string(paths, path);
  }
  paths.push_back(']');
  return Outcome::success_text(std::move(paths));
}

Outcome save_csv(CommandContext& context, const cmd::SaveCsvFile::Args& args) {
  return save_csv_file(context.app().paths().downloads_dir(), args.content, args.isSample);
}

}  // namespace

void register_file_commands(CommandRegistry& registry) {
  registry.bind<cmd::GetFileTree>(get_file_tree);
  registry.bind<cmd::SearchTextInFiles>(search_text_in_files);
  registry.bind<cmd::SaveCsvFile>(save_csv);
}

}  // namespace kestrafin::project
