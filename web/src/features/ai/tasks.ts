// The AI generations offered in an editor, by the file type open there.
import { AI_PATHS, type AiPath } from '../../services/aiService';

export type AiLanding = 'steps' | 'apis';

export interface AiTask {
  id: string;
  label: string;
  path: AiPath;
  /** What the user gives: a text, or image addresses (one a line). */
  input: 'text' | 'images';
  placeholder: string;
  lands: AiLanding;
  /** The stage named in the AI log. */
  stage: string;
}

const STEPS_FROM_SPEC: AiTask = {
  id: 'steps-from-spec',
  label: 'Test steps from a description',
  path: AI_PATHS.testDescriptionFromSpec,
  input: 'text',
  placeholder: 'Describe what the test does, or paste its requirements…',
  lands: 'steps',
  stage: 'test_description',
};

const STEPS_FROM_IMAGES: AiTask = {
  id: 'steps-from-images',
  label: 'Test steps from screenshots',
  path: AI_PATHS.testStepsFromImages,
  input: 'images',
  placeholder: 'Image addresses, one a line',
  lands: 'steps',
  stage: 'test_steps_from_images',
};

const APIS_FROM_DOC: AiTask = {
  id: 'apis-from-doc',
  label: 'APIs from a document',
  path: AI_PATHS.apiFromUserDoc,
  input: 'text',
  placeholder: 'Paste the API documentation (OpenAPI, a README, curl commands…)',
  lands: 'apis',
  stage: 'api_from_doc',
};

const API_TESTS: AiTask = {
  id: 'api-tests',
  label: 'API test steps',
  path: AI_PATHS.apiTests,
  input: 'text',
  placeholder: 'Which APIs to test and what to check…',
  lands: 'steps',
  stage: 'api_tests',
};

const TEST_CASE_TYPES = new Set(['WEB_TEST_CASE', 'MOBILE_TEST_CASE', 'TEST_CASE']);

export function aiTasksFor(fileType: string): AiTask[] {
  if (TEST_CASE_TYPES.has(fileType)) return [STEPS_FROM_SPEC, STEPS_FROM_IMAGES];
  if (fileType === 'API_TEST_CASE') return [API_TESTS, STEPS_FROM_SPEC];
  if (fileType === 'APIS') return [APIS_FROM_DOC];
  return [];
}
