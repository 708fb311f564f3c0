// Feedback to the product's web service.
export { FeedbackButton } from './FeedbackButton';
