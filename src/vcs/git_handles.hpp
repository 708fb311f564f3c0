#pragma once

// Owning wrappers for libgit2 objects. Every object a command obtains from libgit2 lives in
// one of these, so it is released on the success path and on every failure path (including
// a thrown GitError) without a cleanup block per call.
//
//   Repository repo;
//   git_check(git_repository_open(out(repo), path));   // repo owns the handle afterwards
//
// `out(handle)` hands libgit2 a T** and moves what libgit2 wrote into the handle at the end
// of the full expression, also when git_check throws.

#include <memory>
#include <string_view>

#include "vcs/git_library.hpp"

namespace kestrafin::vcs {

template <class T, auto& Free>
struct GitFree {
  void operator()(T* object) const noexcept {
    if (object != nullptr) Free(object);
  }
};

template <class T, auto& Free>
using GitHandle = std::unique_ptr<T, GitFree<T, Free>>;

using Repository = GitHandle<git_repository, git_repository_free>;
using Reference = GitHandle<git_reference, git_reference_free>;
using ReferenceIterator = GitHandle<git_reference_iterator, git_reference_iterator_free>;
using Object = GitHandle<git_object, git_object_free>;
using Commit = GitHandle<git_commit, git_commit_free>;
using Tree = GitHandle<git_tree, git_tree_free>;
using TreeEntry = GitHandle<git_tree_entry, git_tree_entry_free>;
using Blob = GitHandle<git_blob, git_blob_free>;
using Index = GitHandle<git_index, git_index_free>;
using IndexConflictIterator = GitHandle<git_index_conflict_iterator, git_index_conflict_iterator_free>;
using Config = GitHandle<git_config, git_config_free>;
using Revwalk = GitHandle<git_revwalk, git_revwalk_free>;
using StatusList = GitHandle<git_status_list, git_status_list_free>;
using BranchIterator = GitHandle<git_branch_iterator, git_branch_iterator_free>;
using Signature = GitHandle<git_signature, git_signature_free>;
using AnnotatedCommit = GitHandle<git_annotated_commit, git_annotated_commit_free>;
using Remote = GitHandle<git_remote, git_remote_free>;
using Diff = GitHandle<git_diff, git_diff_free>;

// A git_buf that libgit2 fills; disposed when it goes out of scope.
class GitBuf {
 public:
  GitBuf() = default;
  ~GitBuf() { git_buf_dispose(&buf_); }
  GitBuf(const GitBuf&) = delete;
  GitBuf& operator=(const GitBuf&) = delete;

  git_buf* get() { return &buf_; }
  std::string_view view() const {
    return buf_.ptr == nullptr ? std::string_view() : std::string_view(buf_.ptr, buf_.size);
  }

 private:
  git_buf buf_ = GIT_BUF_INIT;
};

// A git_strarray that libgit2 fills (remote lists, reference names); disposed at scope end.
class GitStrArray {
 public:
  GitStrArray() = default;
  ~GitStrArray() { git_strarray_dispose(&array_); }
  GitStrArray(const GitStrArray&) = delete;
  GitStrArray& operator=(const GitStrArray&) = delete;

  git_strarray* get() { return &array_; }
  const git_strarray& operator*() const { return array_; }

 private:
  git_strarray array_ = {nullptr, 0};
};

template <class Handle>
class OutParam {
 public:
  using Pointer = typename Handle::pointer;
  explicit OutParam(Handle& handle) : handle_(handle) {}
  ~OutParam() { handle_.reset(raw_); }
  OutParam(const OutParam&) = delete;
  OutParam& operator=(const OutParam&) = delete;
  operator Pointer*() { return &raw_; }  // NOLINT: implicit so it reads like &raw at the call

 private:
  Handle& handle_;
  Pointer raw_ = nullptr;
};

template <class Handle>
OutParam<Handle> out(Handle& handle) {
  return OutParam<Handle>(handle);
}

}  // namespace kestrafin::vcs
