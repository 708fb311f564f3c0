/*
 * Puts one callable object per listed libgit2 function into this namespace, all bound to a single
 * shared library object. The list macro is the one place where functions are named; expanding it
 * at the end defines the objects. Types, constants and option structures still come straight from
 * the libgit2 headers, so only calls take the lazy route. Because each object bears the function's
 * own name, calling code reads like ordinary libgit2 code. The owning handles also take these
 * objects as template arguments, so releasing a handle goes through the same route as obtaining
 * it.
 */
#pragma once

// libgit2, opened the first time a command calls one of its functions (see
// core/lazy_library.hpp): it brings a dozen libraries of its own (mbed TLS, libssh2,
// Kerberos, PCRE, an HTTP parser...), which a run without git work should not load.
// Every file here that calls libgit2 includes this header instead of <git2.h>, so its
// unqualified calls resolve to the functions below; a function missing from the list is
// a link error, as the program does not link libgit2.

#include <git2.h>
#include <git2/sys/repository.h>

#include "core/lazy_library.hpp"

// The libgit2 functions in use.
#define KESTRAFIN_GIT_FUNCTIONS(X)         \
  X(git_annotated_commit_free)             \
  X(git_annotated_commit_id)               \
  X(git_annotated_commit_lookup)           \
  X(git_blob_free)                         \
  X(git_blob_lookup)                       \
  X(git_blob_rawcontent)                   \
  X(git_blob_rawsize)                      \
  X(git_branch_create)                     \
  X(git_branch_is_head)                    \
  X(git_branch_iterator_free)              \
  X(git_branch_iterator_new)               \
  X(git_branch_lookup)                     \
  X(git_branch_name)                       \
  X(git_branch_next)                       \
  X(git_branch_upstream)                   \
  X(git_buf_dispose)                       \
  X(git_checkout_head)                     \
  X(git_checkout_options_init)             \
  X(git_checkout_tree)                     \
  X(git_commit_author)                     \
  X(git_commit_create)                     \
  X(git_commit_free)                       \
  X(git_commit_id)                         \
  X(git_commit_lookup)                     \
  X(git_commit_message)                    \
  X(git_commit_time)                       \
  X(git_commit_tree)                       \
  X(git_config_free)                       \
  X(git_config_get_bool)                   \
  X(git_config_get_string_buf)             \
  X(git_config_iterator_free)              \
  X(git_config_multivar_iterator_new)      \
  X(git_config_next)                       \
  X(git_config_parse_bool)                 \
  X(git_config_set_string)                 \
  X(git_credential_default_new)            \
  X(git_credential_free)                   \
  X(git_credential_ssh_key_from_agent)     \
  X(git_credential_ssh_key_memory_new)     \
  X(git_credential_username_new)           \
  X(git_credential_userpass_plaintext_new) \
  X(git_diff_free)                         \
  X(git_error_clear)                       \
  X(git_error_last)                        \
  X(git_error_set_str)                     \
  X(git_fetch_options_init)                \
  X(git_index_add_all)                     \
  X(git_index_conflict_iterator_free)      \
  X(git_index_conflict_iterator_new)       \
  X(git_index_conflict_next)               \
  X(git_index_entrycount)                  \
  X(git_index_free)                        \
  X(git_index_get_byindex)                 \
  X(git_index_get_bypath)                  \
  X(git_index_has_conflicts)               \
  X(git_index_write)                       \
  X(git_index_write_tree)                  \
  X(git_libgit2_init)                      \
  X(git_merge)                             \
  X(git_merge_analysis)                    \
  X(git_merge_options_init)                \
  X(git_object_free)                       \
  X(git_object_lookup)                     \
  X(git_object_type)                       \
  X(git_oid_tostr)                         \
  X(git_push_options_init)                 \
  X(git_reference_free)                    \
  X(git_reference_iterator_free)           \
  X(git_reference_name)                    \
  X(git_reference_name_is_valid)           \
  X(git_reference_name_to_id)              \
  X(git_reference_peel)                    \
  X(git_reference_set_target)              \
  X(git_reference_shorthand)               \
  X(git_remote_connect)                    \
  X(git_remote_disconnect)                 \
  X(git_remote_fetch)                      \
  X(git_remote_free)                       \
  X(git_remote_init_callbacks)             \
  X(git_remote_list)                       \
  X(git_remote_lookup)                     \
  X(git_remote_push)                       \
  X(git_remote_url)                        \
  X(git_repository_config)                 \
  X(git_repository_config_snapshot)        \
  X(git_repository_discover)               \
  X(git_repository_free)                   \
  X(git_repository_head)                   \
  X(git_repository_index)                  \
  X(git_repository_open)                   \
  X(git_repository_set_head)               \
  X(git_repository_set_index)              \
  X(git_repository_state)                  \
  X(git_repository_state_cleanup)          \
  X(git_repository_workdir)                \
  X(git_reset)                             \
  X(git_reset_default)                     \
  X(git_revparse_single)                   \
  X(git_revwalk_free)                      \
  X(git_revwalk_new)                       \
  X(git_revwalk_next)                      \
  X(git_revwalk_push_head)                 \
  X(git_revwalk_push_range)                \
  X(git_revwalk_sorting)                   \
  X(git_signature_free)                    \
  X(git_signature_now)                     \
  X(git_status_byindex)                    \
  X(git_status_list_entrycount)            \
  X(git_status_list_free)                  \
  X(git_status_list_new)                   \
  X(git_status_options_init)               \
  X(git_strarray_dispose)                  \
  X(git_tree_entry_byindex)                \
  X(git_tree_entry_bypath)                 \
  X(git_tree_entry_free)                   \
  X(git_tree_entry_id)                     \
  X(git_tree_entry_name)                   \
  X(git_tree_entry_to_object)              \
  X(git_tree_entrycount)                   \
  X(git_tree_free)                         \
  X(git_tree_lookup)

namespace kestrafin::vcs {

// The soname of the libgit2 ABI this program is compiled against.
inline LazyLibrary libgit2{"libgit2.so." LIBGIT2_SOVERSION};

// X(git_blob_free) becomes a LazyFunction named git_blob_free, typed from libgit2's own
// declaration and given the text "git_blob_free". inline lets many source files include the header
// and still share one object. constinit has the object ready before any run-time initialisation,
// and compilation fails if that is not possible. Being variables matters too: an unqualified call
// that finds a variable does no argument-dependent lookup. Were they functions, argument types
// from the global namespace would bring in libgit2's declaration as a second candidate.
#define KESTRAFIN_LAZY_GIT_FUNCTION(name) inline constinit LazyFunction<decltype(::name)> name{libgit2, #name};
// The expansion has to stand inside the namespace and after libgit2, which each object's
// initialiser names. To use another function, add one X line to the list, with a backslash on each
// line but the last. A name that the included headers do not declare fails to compile at decltype,
// and a name listed twice fails as a redefinition. git_repository_set_index is why the
// sys/repository.h header is included, since git2.h does not declare it. The helper macro is
// dropped straight afterwards, while the list macro stays defined for files that include this
// header.
KESTRAFIN_GIT_FUNCTIONS(KESTRAFIN_LAZY_GIT_FUNCTION)
#undef KESTRAFIN_LAZY_GIT_FUNCTION

}  // namespace kestrafin::vcs
