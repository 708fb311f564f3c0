import type { NavSection } from '../../formats/fileTypes';
import type { WorkspaceView } from './extensions';

/** The sections of the project and the views other features registered, one button each. */
export function ActivityBar({
  sections,
  views,
  active,
  onChoose,
}: {
  sections: NavSection[];
  views: WorkspaceView[];
  active: string;
  onChoose: (id: string) => void;
}) {
  const sectionIds = new Set(sections.map((section) => section.id));
  const entries = [
    ...sections.map((section) => ({ id: section.id, label: section.label })),
    ...views.filter((view) => !sectionIds.has(view.id)),
  ];
  return (
    <nav className="activity" aria-label="Sections">
      {entries.map((entry) => (
        <button
          key={entry.id}
          className={entry.id === active ? 'active' : ''}
          aria-current={entry.id === active ? 'page' : undefined}
          data-section={entry.id}
          title={entry.label}
          onClick={() => onChoose(entry.id)}
        >
          {entry.label}
        </button>
      ))}
    </nav>
  );
}
