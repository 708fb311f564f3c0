/*
 * Connects each node and function command to the free function that carries it out. A handler
 * unpacks the command's arguments, passes the project path first and returns the function's result
 * unchanged; it captures nothing and ignores the context, so no state is shared between calls
 * through this layer.
 */
#include "project/node_commands.hpp"

#include "project/node_function_utils.hpp"

namespace kestrafin::project {

// Each command type selects the Args its handler receives, so the type in bind and the one in the
// lambda's parameter must be changed together.
void register_node_commands(CommandRegistry& registry) {
  registry.bind<cmd::InitializeDb>(
      [](CommandContext&, const cmd::InitializeDb::Args& args) { return initialize_db(args.projPath); });
  registry.bind<cmd::InitialNodes>(
      [](CommandContext&, const cmd::InitialNodes::Args& args) { return initial_nodes(args.projPath); });
  registry.bind<cmd::InitialEdges>(
      [](CommandContext&, const cmd::InitialEdges::Args& args) { return initial_edges(args.projPath); });
  registry.bind<cmd::FindFunctions>(
      [](CommandContext&, const cmd::FindFunctions::Args& args) { return find_functions(args.projPath, args.name); });
  registry.bind<cmd::FindFunctionsInFiles>([](CommandContext&, const cmd::FindFunctionsInFiles::Args& args) {
    return find_functions_in_files(args.projPath, args.filePath);
  });
  // Arguments are passed by position: the new node's id comes first, then its parent's.
  registry.bind<cmd::CreateNodes>([](CommandContext&, const cmd::CreateNodes::Args& args) {
    return create_nodes(args.projPath, args.nodeId, args.parentId);
  });
  registry.bind<cmd::DeleteNodes>(
      [](CommandContext&, const cmd::DeleteNodes::Args& args) { return delete_nodes(args.projPath, args.id); });
  registry.bind<cmd::DeleteFunctions>(
      [](CommandContext&, const cmd::DeleteFunctions::Args& args) { return delete_functions(args.projPath, args.id); });
  // The column to change is itself an argument, so this one command serves different columns.
  // Column and value come before the node id here.
  registry.bind<cmd::UpdateNodeValues>([](CommandContext&, const cmd::UpdateNodeValues::Args& args) {
    return update_node_values(args.projPath, args.updateColumn, args.updateValue, args.nodeId);
  });
  registry.bind<cmd::UpdateFnnodesById>([](CommandContext&, const cmd::UpdateFnnodesById::Args& args) {
    return update_fnnodes_by_id(args.projPath, args.updatedParams);
  });
  // The new value precedes the node id, the reverse of the id-first order used for creating nodes.
  registry.bind<cmd::UpdateTestCasePath>([](CommandContext&, const cmd::UpdateTestCasePath::Args& args) {
    return update_test_case_path(args.projPath, args.newValue, args.nodeId);
  });
  // One parent id is passed along with changeIds, and the parent comes first.
  registry.bind<cmd::UpdateNodeParentIds>([](CommandContext&, const cmd::UpdateNodeParentIds::Args& args) {
    return update_node_parent_ids(args.projPath, args.parentId, args.changeIds);
  });
  // These two are asynchronous: the dispatcher already runs them on the task pool.
  registry.bind<cmd::CreateFunctions>([](CommandContext&, const cmd::CreateFunctions::Args& args) {
    return create_functions(args.projPath, args.fnId, args.fnName);
  });
  registry.bind<cmd::CreateInitialNode>([](CommandContext&, const cmd::CreateInitialNode::Args& args) {
    return create_initial_node(args.projPath, args.nodeId, args.nodeName);
  });
}

}  // namespace kestrafin::project
