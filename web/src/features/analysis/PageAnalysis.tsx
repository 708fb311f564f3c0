// "Find elements with AI" above a web page or component: the AI service analyses the page at
// an address and its elements are added to the open file as an unsaved change to review.
import { useState } from 'react';
import { errorText } from '../../backend/errors';
import { addAnalyzedElements, analyzedElements } from '../../formats/aiAnalysis';
import { TRACKED_EVENTS } from '../../formats/analytics';
import { pageTestCaseType } from '../../formats/steps';
import { AI_PATHS } from '../../services/aiService';
import { Modal, notify } from '../../ui';
import type { EditorProps } from '../workspace';
import { analyze, siteAddress } from './analyze';
import type { AnalysisHost } from './host';
import './analysis.css';

const WEB_PAGE_TYPES = new Set(['PAGE', 'COMPONENT']);

export const PAGE_ANALYSIS_STAGE = 'analyze_page';

const plural = (count: number, word: string) => `${count} ${word}${count === 1 ? '' : 's'}`;

export function PageAnalysisItem(props: EditorProps & { host: AnalysisHost }) {
  const [open, setOpen] = useState(false);
  if (!WEB_PAGE_TYPES.has(props.fileType)) return null;
  return (
    <div className="analysis-bar">
      <button
        className="analysis-open"
        data-action="analyze-page"
        title="Add the elements of a live page, found by the AI service"
        onClick={() => setOpen(true)}
      >
        ✦ Find elements with AI
      </button>
      {open && <PageAnalysisDialog {...props} onClose={() => setOpen(false)} />}
    </div>
  );
}

function PageAnalysisDialog({
  path,
  project,
  text: fileText,
  host,
  onClose,
}: EditorProps & { host: AnalysisHost; onClose: () => void }) {
  const [address, setAddress] = useState('');
  const [running, setRunning] = useState(false);
  const [received, setReceived] = useState(0);
  const [error, setError] = useState('');

  const run = async () => {
    setRunning(true);
    setReceived(0);
    setError('');
    try {
      host.track(TRACKED_EVENTS.generateAutomation, { source: 'page-analysis' });
      const url = siteAddress(address);
      const answer = await analyze(
        host,
        AI_PATHS.analyzePage,
        PAGE_ANALYSIS_STAGE,
        { project_id: project.project_uniq_id, url },
        () => setReceived((count) => count + 1),
      );
      const elements = analyzedElements(answer);
      if (elements.length === 0) throw new Error('The AI service found no elements on the page.');
      const merged = addAnalyzedElements(host.currentText(path) ?? fileText, elements, pageTestCaseType(path));
      if (merged.added === 0)
        throw new Error(`All ${plural(elements.length, 'element')} found are on the page already.`);
      host.propose(path, merged.text);
      const known = merged.known > 0 ? ` (${merged.known} already on the page)` : '';
      notify(`${plural(merged.added, 'element')} added${known} — review and save.`, 'info');
      onClose();
    } catch (failure) {
      setError(errorText(failure));
      setRunning(false);
    }
  };

  return (
    <Modal title="Find elements with AI" onClose={() => !running && onClose()} className="analysis-dialog">
      <form
        onSubmit={(event) => {
          event.preventDefault();
          if (!running) void run();
        }}
      >
        <label>
          Page address
          <input
            name="page-address"
            value={address}
            placeholder="https://shop.example.com/login"
            disabled={running}
            onChange={(event) => setAddress(event.target.value)}
          />
        </label>
        {running && (
          <p className="analysis-progress" role="status">
            Analysing the page…{received > 0 ? ` (${plural(received, 'update')} received)` : ''}
          </p>
        )}
        {error && (
          <p className="analysis-error" role="alert">
            {error}
          </p>
        )}
        <footer>
          <button type="button" onClick={onClose} disabled={running}>
            Cancel
          </button>
          <button type="submit" className="primary" disabled={running || address.trim() === ''}>
            {running ? 'Analysing…' : 'Find elements'}
          </button>
        </footer>
      </form>
    </Modal>
  );
}
