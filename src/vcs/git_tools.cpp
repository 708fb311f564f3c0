/*
 * Wraps the libgit2 steps behind a commit: failures become a GitError through git_check() or
 * c_text(), and commit_index() chains the helpers by writing the index as a tree, making one
 * signature for author and committer, then creating the commit.
 */
#include "vcs/git_tools.hpp"

#include "vcs/gitutils.hpp"

namespace kestrafin::vcs {

std::optional<Reference> read_head(git_repository* repo) {
  Reference head;
  int code = git_repository_head(out(head), repo);
  // An unborn branch is an answer here, not a failure, so it is handled before git_check() could
  // throw, and its error record is cleared.
  if (code == GIT_EUNBORNBRANCH) {
    git_error_clear();
    return std::nullopt;
  }
  git_check(code);
  return head;
}

Commit peel_to_commit(git_reference* reference) {
  Object object;
  git_check(git_reference_peel(out(object), reference, GIT_OBJECT_COMMIT));
  // The cast holds because the peel asked for GIT_OBJECT_COMMIT; release() passes ownership on, so
  // the handle is freed once.
  return Commit(reinterpret_cast<git_commit*>(object.release()));
}

std::string config_text(git_config* config, const char* key) {
  GitBuf value;
  git_check(git_config_get_string_buf(value.get(), config, key));
  return std::string(value.view());
}

Identity configured_identity(git_repository* repo) {
  Config config;
  git_check(git_repository_config(out(config), repo));
  Identity identity;
  identity.name = config_text(config.get(), "user.name");
  identity.email = config_text(config.get(), "user.email");
  return identity;
}

Signature make_signature(const Identity& identity) {
  Signature signature;
  git_check(git_signature_now(out(signature), c_text(identity.name), c_text(identity.email)));
  return signature;
}

Tree write_index_tree(git_repository* repo, git_index* index) {
  git_oid tree_id;
  git_check(git_index_write_tree(&tree_id, index));
  Tree tree;
  git_check(git_tree_lookup(out(tree), repo, &tree_id));
  return tree;
}

void commit_index(git_repository* repo, git_index* index, const Identity& identity, const std::string& message,
                  const std::vector<const git_commit*>& parents) {
  Tree tree = write_index_tree(repo, index);
  Signature signature = make_signature(identity);
  const char* message_text = c_text(message);
  git_oid commit_id;
  // Naming HEAD moves the current branch, so libgit2 requires the first parent to be its tip;
  // empty `parents` make a root commit.
  git_check(git_commit_create(&commit_id, repo, "HEAD", signature.get(), signature.get(), nullptr, message_text,
                              tree.get(), parents.size(), const_cast<const git_commit**>(parents.data())));
}

}  // namespace kestrafin::vcs
