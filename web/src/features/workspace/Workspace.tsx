// The open project: the activity bar, the side panel (section trees or a registered view),
// the editor tabs and the docks other features registered.
import { useEffect } from 'react';
import { errorText } from '../../backend/errors';
import { onFileDrop } from '../../backend/events';
import * as files from '../../backend/files';
import { visibleSections } from '../../formats/fileTypes';
import { SplitView, notify } from '../../ui';
import type { LocalProject } from '../projects';
import { ActivityBar } from './ActivityBar';
import { EditorTabs } from './EditorTabs';
import { useExtensions, type WorkspaceContext } from './extensions';
import { GitStatusLine } from './GitStatusLine';
import { SectionTrees } from './SectionTrees';
import { useWorkspace, workspaceStore } from './store';

const followChanges = (events: files.WatchEvent[]) =>
  workspaceStore.getState().folderChanged(events.map((event) => event.path));

/** Opens the project in the store, and follows its folder (trees, git status) and file drops. */
function useOpenProject(project: LocalProject) {
  useEffect(() => {
    let stopWatch: (() => void) | null = null;
    let stopped = false;
    // The folder is watched only once it is known to be the project's folder.
    void workspaceStore
      .getState()
      .open(project)
      .then((opened) => (opened && !stopped ? files.watchFolder(project.path, followChanges) : null))
      .then((unwatch) => {
        if (!unwatch) return;
        // A watch that cannot be stopped any more (the page is going) needs no notice.
        const stop = () =>
          void Promise.resolve()
            .then(unwatch)
            .catch(() => undefined);
        if (stopped) stop();
        else stopWatch = stop;
      })
      .catch((error) => notify(`Changes in the project are not followed: ${errorText(error)}`));
    const stopDrop = onFileDrop((paths) => void workspaceStore.getState().dropFiles(paths));
    return () => {
      stopped = true;
      stopWatch?.();
      void stopDrop.then((unlisten) => unlisten());
      workspaceStore.getState().close();
    };
  }, [project]);
}

export function Workspace({ project }: { project: LocalProject }) {
  useOpenProject(project);
  const loaded = useWorkspace((state) => state.preferences !== null && state.project === project);
  const activeId = useWorkspace((state) => state.preferences?.activeNavTab ?? '');
  const views = useExtensions((state) => state.views);
  const docks = useExtensions((state) => state.docks);
  if (!loaded) return <main className="screen workspace" data-screen="workspace-loading" />;

  const sections = visibleSections(project.mode, project.automation_types);
  const section = workspaceStore.getState().activeSection();
  const view = views.find((entry) => entry.id === activeId);
  const context: WorkspaceContext = {
    project,
    openFile: (path) => void workspaceStore.getState().openFile(path),
  };
  const { Sidebar, Main } = view ?? {};

  return (
    <main className="screen workspace" data-screen="workspace">
      <ActivityBar
        sections={sections}
        views={views}
        active={view && !sections.some((entry) => entry.id === view.id) ? view.id : section.id}
        onChoose={(id) => workspaceStore.getState().showSection(id)}
      />
      <div className="workspace-body">
        {Main && !Sidebar ? (
          // A view of its own (graph, recorder, imports...) has nothing for the side panel:
          // the previous section's tree beside it would only narrow it.
          <div className="workspace-view" aria-label={view?.label}>
            <Main {...context} />
          </div>
        ) : (
          <SplitView
            id="workspace-panels"
            separatorLabel="Resize the file panel"
            side={
              <aside className="sidebar" aria-label={view?.label ?? section.label}>
                <h2>{view?.label ?? section.label}</h2>
                {Sidebar ? (
                  <Sidebar {...context} />
                ) : (
                  <>
                    {section.id === 'git' && <GitStatusLine />}
                    <SectionTrees projectPath={project.path} section={section} />
                  </>
                )}
              </aside>
            }
            main={Main ? <Main {...context} /> : <EditorTabs {...context} />}
          />
        )}
        {docks.map(({ id, Dock }) => (
          <Dock key={id} {...context} />
        ))}
      </div>
    </main>
  );
}
