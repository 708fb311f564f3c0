#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "core/files.hpp"
#include "core/result.hpp"
#include "core/text.hpp"
#include "vcs/git_tools.hpp"
#include "vcs/gitutils.hpp"
#include "vcs/local_steps.hpp"

namespace kestrafin::vcs {
namespace {

namespace fs = std::filesystem;

// Whether a repository-relative path can name an entry at all: not empty, not absolute,
// not starting with "." or "..".
bool names_repository_entry(const std::string& path) {
  if (path.empty() || path.front() == '/') return false;
  // Refuses a drive prefix such as "C:/x". The cast is needed because isalpha is undefined for
  // negative char values.
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) return false;
  // Without a slash, find gives npos and the whole path is the first part. "./a" is refused,
  // ".gitignore" passes.
  const std::string first = path.substr(0, path.find('/'));
  return first != "." && first != "..";
}

std::string blob_text(git_repository* repo, const git_oid& id) {
  Blob blob;
  git_check(git_blob_lookup(out(blob), repo, &id));
  // The bytes belong to the blob, so they are copied before it is freed; the explicit size keeps
  // embedded NUL bytes.
  const auto* bytes = static_cast<const char*>(git_blob_rawcontent(blob.get()));
  return std::string(bytes, static_cast<std::size_t>(git_blob_rawsize(blob.get())));
}

std::string committed_version(git_repository* repo, const std::string& path) {
  Reference head;
  // A new repository without commits has no HEAD to resolve; any failure here reads as empty.
  if (git_repository_head(out(head), repo) < 0) {
    git_error_clear();
    return {};
  }
  Commit commit = peel_to_commit(head.get());
  Tree tree;
  git_check(git_commit_tree(out(tree), commit.get()));
  if (!names_repository_entry(path)) return {};
  TreeEntry entry;
  int code = git_tree_entry_bypath(out(entry), tree.get(), c_text(path));
  if (code == GIT_ENOTFOUND) {
    git_error_clear();
    return {};
  }
  git_check(code);
  return blob_text(repo, *git_tree_entry_id(entry.get()));
}

std::string staged_version(git_repository* repo, const std::string& path) {
  Index index;
  git_check(git_repository_index(out(index), repo));
  if (!names_repository_entry(path)) return {};
  // Stage 0 is the ordinary entry. A path in conflict has only stages 1 to 3, so it reads as
  // empty.
  const git_index_entry* entry = git_index_get_bypath(index.get(), c_text(path), 0);
  if (entry == nullptr) return {};
  return blob_text(repo, entry->id);
}

// The working-tree file, read only when it lies inside the working copy once links are
// resolved; the interface hands over full paths, which must not reach outside the project.
// A missing file reads as empty; any other failure gives its text.
Result<std::string> working_version(git_repository* repo, const std::string& file_path) {
  const char* workdir = git_repository_workdir(repo);
  if (workdir == nullptr) return Error{"the repository has no working copy"};
  if (file_path.find('\0') != std::string::npos) return Error{"the path contains a NUL byte"};
  std::error_code error;
  const fs::path root = fs::canonical(workdir, error);
  if (error) return Error{error.message()};
  // weakly_canonical accepts a missing tail, so a deleted file still gets as far as the read
  // below.
  const fs::path resolved = fs::weakly_canonical(fs::absolute(file_path, error), error);
  if (error) return Error{error.message()};
  // Compares whole path components, not characters: with root /work/app, /work/app/x passes but
  // /work/app2/x stops at "app2".
  auto [root_end, _] = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
  if (root_end != root.end()) return Error{"the path is outside the working copy"};

  auto content = read_file(resolved, {.max_bytes = no_size_limit, .regular_only = false, .follow_links = false});
  if (!content) {
    // ENOTDIR arises when a parent folder has become a file, for instance "src" when "src/a" is
    // asked for.
    if (content.error().code == ENOENT || content.error().code == ENOTDIR) return std::string();
    return Error{content.error().message};
  }
  return std::move(*content);
}

}  // namespace

GitCommandReply show_file_version(const std::string& repo_path, const std::string& file_path,
                                  const std::string& option) {
  Repository repo = open_repo(repo_path);
  if (option != "H" && option != "I" && option != "W") return GitCommandReply::failed("unknown error");
  std::string content;
  if (option == "W") {
    auto working = working_version(repo.get(), file_path);
    if (!working) return GitCommandReply::failed(working.error().message);
    content = std::move(*working);
  } else {
    const std::string path = with_forward_slashes(file_path);
    content = option == "H" ? committed_version(repo.get(), path) : staged_version(repo.get(), path);
  }
  if (!is_valid_utf8(content)) return GitCommandReply::failed("File content is not valid UTF-8");
  return GitCommandReply::ok("success", Json{{"fileContent", std::move(content)}});
}

}  // namespace kestrafin::vcs
