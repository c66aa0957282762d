// The dashboard page. Each view module registers itself with the frame when imported; the frame
// draws whatever is registered.
import './frame.js';
import './settings.js';
import './updates.js';
import { boot } from './boot.js';

boot();
