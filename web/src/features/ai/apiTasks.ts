// The AI service's API design helpers, by the file open in the editor: an API file's APIs are
// prepared, grouped or counted; an API test case gets test cases for APIs of the project.
import { AI_PATHS, type AiPath } from '../../services/aiService';

/** Where a helper's answer goes: the open API file, the dialog itself, or the open test case. */
export type ApiAiLanding = 'prepare' | 'groups' | 'estimate' | 'cases';

export interface ApiAiTask {
  id: string;
  label: string;
  /** One line under the choice, saying what happens to the file. */
  hint: string;
  path: AiPath;
  lands: ApiAiLanding;
  /** One request for each chosen API (else one request for all of them). */
  perApi: boolean;
  /** The stage named in the AI log. */
  stage: string;
}

export const API_AI_TASKS = {
  prepare: {
    id: 'prepare',
    label: 'Prepare the APIs for testing',
    hint: 'Fills in arguments, valid bodies and docs of the chosen APIs in this file.',
    path: AI_PATHS.preProcessingApi,
    lands: 'prepare',
    perApi: false,
    stage: 'api_pre_processing',
  },
  groups: {
    id: 'groups',
    label: 'Group related APIs',
    hint: 'Orders the chosen APIs by group and names the group in each API’s comment.',
    path: AI_PATHS.apiGroups,
    lands: 'groups',
    perApi: false,
    stage: 'api_groups',
  },
  estimate: {
    id: 'estimate',
    label: 'Estimate the number of test cases',
    hint: 'Asks how many test cases the chosen APIs need; nothing is changed.',
    path: AI_PATHS.estimateTestCases,
    lands: 'estimate',
    perApi: false,
    stage: 'estimate_test_cases',
  },
  schema: {
    id: 'schema',
    label: 'Response-schema checks',
    hint: 'Adds steps that call each chosen API and check its response against its schema.',
    path: AI_PATHS.responseSchemaValidation,
    lands: 'cases',
    perApi: true,
    stage: 'response_schema_validation',
  },
  invalidType: {
    id: 'invalid-type',
    label: 'Invalid-type cases',
    hint: 'Adds cases that send values of the wrong type to each chosen API.',
    path: AI_PATHS.invalidTypeCases,
    lands: 'cases',
    perApi: true,
    stage: 'invalid_type_cases',
  },
  queryHeader: {
    id: 'query-header',
    label: 'Query and header cases',
    hint: 'Adds cases for missing, empty and wrong query parameters and headers of each chosen API.',
    path: AI_PATHS.queryHeaderCases,
    lands: 'cases',
    perApi: true,
    stage: 'query_header_cases',
  },
} as const satisfies Record<string, ApiAiTask>;

export function apiAiTasksFor(fileType: string): ApiAiTask[] {
  const tasks = API_AI_TASKS;
  if (fileType === 'APIS') return [tasks.prepare, tasks.groups, tasks.estimate];
  if (fileType === 'API_TEST_CASE') return [tasks.invalidType, tasks.queryHeader, tasks.schema, tasks.estimate];
  return [];
}
