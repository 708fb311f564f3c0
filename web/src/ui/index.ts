// Shared interface primitives, each with its own style sheet.
export { DataGrid, type DataGridProps } from './datagrid/DataGrid';
export { Modal } from './modal/Modal';
export { SplitView } from './split/SplitView';
export { TabStrip, type TabEntry } from './tabs/TabStrip';
export { Toolbar } from './toolbar/Toolbar';
export { clearNotice, notify, Toasts, type NoticeKind } from './toasts/toasts';
export { ContextMenu, type MenuItem } from './menu/ContextMenu';
export { TreeView, type TreeAccess, type TreeRow, type TreeViewControl, type TreeViewProps } from './tree/TreeView';
