// The timer's text as the pill draws it. Fredoka has no tabular figures, so each digit sits in a
// box of its own as wide as the widest digit (styles.css, `.dg`) and the colons stay text between
// them: the timer keeps its width until its text gains or loses a character.

const isDigit = (ch) => ch >= '0' && ch <= '9';

// The text with every digit as 0: texts of one shape share one set of boxes.
export const digitShape = (text) => text.replace(/[0-9]/g, '0');

/**
 * el: the timer element. Answers write(text), which runs every second: a text of the shape already
 * drawn only changes the digits that differ; a new shape (a character more or less) lays the boxes
 * out again.
 */
export function createTimerText(el) {
  const doc = el.ownerDocument;
  let shape = null;
  let digits = []; // the text node of each digit box, in order

  function layOut(text) {
    const parts = [];
    digits = [];
    for (const ch of text) {
      if (isDigit(ch)) {
        const box = doc.createElement('span');
        box.className = 'dg';
        const node = doc.createTextNode(ch);
        box.append(node);
        digits.push(node);
        parts.push(box);
      } else {
        parts.push(doc.createTextNode(ch));
      }
    }
    el.replaceChildren(...parts);
    shape = digitShape(text);
  }

  return function write(text) {
    if (digitShape(text) !== shape) {
      layOut(text);
      return;
    }
    let i = 0;
    for (const ch of text) {
      if (!isDigit(ch)) continue;
      const node = digits[i++];
      if (node.data !== ch) node.data = ch;
    }
  };
}
