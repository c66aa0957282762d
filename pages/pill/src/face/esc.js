// The one markup escape both pages share.
export { esc } from '../../../shared/esc.js';
