// Day labels in the user's chosen format (`dayFmt`), shared by Insights, Graphs and the menus.
import { parseDay } from '../../shared/daykey.js';

// Made once: building a formatter per label costs more than drawing a three-year view.
const SHORT_WD = new Intl.DateTimeFormat(undefined, { weekday: 'short' });

export function saShortWd(dk) {
  const date = parseDay(dk);
  return Number.isNaN(date.getTime()) ? '' : SHORT_WD.format(date);
}

const monthDay = (dk) => {
  const date = parseDay(dk);
  return Number.isNaN(date.getTime()) ? '' : `${date.getMonth() + 1}/${date.getDate()}`;
};

// off: days before today (0 today). format: the forced format, else the `dayFmt` setting.
export function dayLabel(dk, off, format) {
  switch (format) {
    case 'relative':
      if (off === 0) return 'Today';
      if (off === 1) return 'Yesterday';
      return `${off} days ago`;
    case 'date': return monthDay(dk);
    case 'weekday': return saShortWd(dk);
    case 'hybrid': return `${saShortWd(dk).charAt(0)} ${monthDay(dk)}`;
    default: return saShortWd(dk).charAt(0);
  }
}
