// Site and page analysis by the AI service: pages and elements the user reviews before saving.
export { PageAnalysisItem } from './PageAnalysis';
export { SiteAnalysis } from './SiteAnalysis';
export { shellAnalysisHost, type AnalysisHost } from './host';
