// What site and page analysis need of the program and the outside services; tests hand in their own.
import * as files from '../../backend/files';
import type { TrackedEvent } from '../../formats/analytics';
import type { AiMessage, AiPath } from '../../services/aiService';
import { productAnalytics } from '../../services/analytics';
import { askAi, service } from '../../services/outside';

export interface AnalysisHost {
  askAi(path: AiPath, request: Record<string, unknown>, onMessage?: (message: AiMessage) => void): Promise<AiMessage>;
  createAiLog(projectId: string, stage: string, credits: number): Promise<void>;
  track(event: TrackedEvent, properties?: Record<string, unknown>): void;
  exists(path: string): Promise<boolean>;
  writeText(path: string, text: string): Promise<void>;
  createFolder(path: string): Promise<void>;
  /** The page editor's current text of the file; undefined when it has none open. */
  currentText(path: string): string | undefined;
  /** Puts the new text in the editor as an unsaved change. */
  propose(path: string, text: string): void;
}

export function shellAnalysisHost(editor: Pick<AnalysisHost, 'currentText' | 'propose'>): AnalysisHost {
  return {
    askAi,
    createAiLog: (projectId, stage, credits) => service.createAiLog(projectId, stage, credits),
    track: (event, properties) => productAnalytics.track(event, properties),
    exists: (path) => files.exists(path).catch(() => false),
    writeText: files.writeText,
    createFolder: files.createFolder,
    ...editor,
  };
}
