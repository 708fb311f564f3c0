// Pages of a live site found by the AI service: the user chooses and names them, and only then
// is a page file written for each, with the elements found on it.
import { useState } from 'react';
import { errorText } from '../../backend/errors';
import { analyzedPageFile, analyzedPages, pageNameOf, type AnalyzedPage } from '../../formats/aiAnalysis';
import { TRACKED_EVENTS } from '../../formats/analytics';
import { AI_PATHS } from '../../services/aiService';
import { notify } from '../../ui';
import { workspaceStore, type WorkspaceContext } from '../workspace';
import { analyze, siteAddress } from './analyze';
import type { AnalysisHost } from './host';
import './analysis.css';

export const SITE_ANALYSIS_STAGE = 'analyze_site';

interface Found extends AnalyzedPage {
  keep: boolean;
}

const plural = (count: number, word: string) => `${count} ${word}${count === 1 ? '' : 's'}`;

/** The page folder's sub-folders the user named, without ways out of it. */
function subFolders(text: string): string[] {
  return text
    .split(/[\\/]+/)
    .map((part) => pageNameOf(part, ''))
    .filter((part) => part !== '');
}

export function SiteAnalysis({ project, openFile, host }: WorkspaceContext & { host: AnalysisHost }) {
  const [address, setAddress] = useState('');
  const [folder, setFolder] = useState('');
  const [pages, setPages] = useState<Found[]>([]);
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState('');
  const [error, setError] = useState('');

  const act = async (action: () => Promise<void>) => {
    setBusy(true);
    setError('');
    try {
      await action();
    } catch (failure) {
      setError(errorText(failure));
      setStatus('');
    } finally {
      setBusy(false);
    }
  };

  const analyzeSite = () =>
    act(async () => {
      host.track(TRACKED_EVENTS.generateAutomation, { source: 'site-analysis' });
      const url = siteAddress(address);
      setPages([]);
      setStatus('Analysing the site…');
      let received = 0;
      const answer = await analyze(
        host,
        AI_PATHS.analyzeSite,
        SITE_ANALYSIS_STAGE,
        { project_id: project.project_uniq_id, url },
        () => {
          received += 1;
          setStatus(`Analysing the site… (${plural(received, 'update')} received)`);
        },
      );
      const found = analyzedPages(answer);
      if (found.length === 0) throw new Error('The AI service found no pages on the site.');
      setPages(found.map((page) => ({ ...page, keep: true })));
      setStatus(`Found ${plural(found.length, 'page')} — choose and name the ones to create.`);
    });

  const createPages = () =>
    act(async () => {
      host.track(TRACKED_EVENTS.savePagesAndSteps, { source: 'site-analysis' });
      const target = [project.path, 'page', ...subFolders(folder)].join('/');
      await host.createFolder(target);
      const written: string[] = [];
      for (const page of pages.filter((entry) => entry.keep)) {
        const name = pageNameOf(page.name, 'Page');
        let path = `${target}/${name}.page.zelt`;
        for (let n = 1; await host.exists(path); n += 1) path = `${target}/${name}_${n}.page.zelt`;
        await host.writeText(path, analyzedPageFile({ ...page, name }));
        written.push(path);
      }
      setPages([]);
      setStatus(`Created ${plural(written.length, 'page')}.`);
      workspaceStore.getState().folderChanged();
      notify(`Created ${plural(written.length, 'page')} from the site.`, 'info');
      if (written[0]) openFile(written[0]);
    });

  const change = (index: number, patch: Partial<Found>) =>
    setPages((current) => current.map((page, at) => (at === index ? { ...page, ...patch } : page)));
  const keptCount = pages.filter((page) => page.keep).length;

  return (
    <div className="analysis-view" data-view="site-analysis">
      <h2>Pages from a live site</h2>
      <p className="muted">
        The AI service visits the site and proposes its pages with their elements. Nothing is written until you create
        the pages.
      </p>
      <form
        className="analysis-row"
        onSubmit={(event) => {
          event.preventDefault();
          if (!busy) void analyzeSite();
        }}
      >
        <input
          name="site-address"
          aria-label="Site address"
          value={address}
          placeholder="https://shop.example.com"
          onChange={(event) => setAddress(event.target.value)}
        />
        <button type="submit" className="primary" disabled={busy || address.trim() === ''}>
          ✦ Analyse site
        </button>
      </form>
      {status && (
        <p className="analysis-progress" role="status">
          {status}
        </p>
      )}
      {pages.length > 0 && (
        <section aria-label="Pages found">
          <ul className="analysis-pages">
            {pages.map((page, index) => (
              <li key={index}>
                <input
                  type="checkbox"
                  aria-label={`Create page ${index + 1}`}
                  checked={page.keep}
                  onChange={(event) => change(index, { keep: event.target.checked })}
                />
                <details>
                  <summary>
                    <input
                      aria-label={`Page name ${index + 1}`}
                      value={page.name}
                      onClick={(event) => event.stopPropagation()}
                      onKeyDown={(event) => event.stopPropagation()}
                      onChange={(event) => change(index, { name: event.target.value })}
                    />
                    <span className="muted">
                      {plural(page.elements.length, 'element')}
                      {page.url ? ` · ${page.url}` : ''}
                    </span>
                  </summary>
                  <ul className="analysis-elements">
                    {page.elements.map((element, at) => (
                      <li key={at}>
                        <b>{element.name}</b> <span className="muted">{element.elementType}</span>{' '}
                        <code>{element.locator}</code>
                      </li>
                    ))}
                  </ul>
                </details>
              </li>
            ))}
          </ul>
          <div className="analysis-row">
            <label>
              Into folder (under page)
              <input name="page-folder" value={folder} onChange={(event) => setFolder(event.target.value)} />
            </label>
            <button
              className="primary"
              data-action="create-pages"
              onClick={() => void createPages()}
              disabled={busy || keptCount === 0}
            >
              Create {plural(keptCount, 'page')}
            </button>
            <button onClick={() => setPages([])} disabled={busy}>
              Discard
            </button>
          </div>
        </section>
      )}
      {error && (
        <p className="analysis-error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}
