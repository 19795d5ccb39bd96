// Markup for the code and JSON bodies of the clip detail. Only the languages below are loaded, so
// the page stays small; whatever path is taken, clip text reaches the page escaped. Callers hand
// over the shown start of a text only: detection runs every grammar over all it is given.
import hljs from 'highlight.js/lib/core';
import bash from 'highlight.js/lib/languages/bash';
import css from 'highlight.js/lib/languages/css';
import javascript from 'highlight.js/lib/languages/javascript';
import json from 'highlight.js/lib/languages/json';
import python from 'highlight.js/lib/languages/python';
import rust from 'highlight.js/lib/languages/rust';
import typescript from 'highlight.js/lib/languages/typescript';
import xml from 'highlight.js/lib/languages/xml';

hljs.registerLanguage('json', json);
hljs.registerLanguage('javascript', javascript);
hljs.registerLanguage('typescript', typescript);
hljs.registerLanguage('python', python);
hljs.registerLanguage('rust', rust);
hljs.registerLanguage('bash', bash);
hljs.registerLanguage('css', css);
hljs.registerLanguage('xml', xml);

/** The languages automatic detection chooses from; JSON is used only when asked for. */
export const DETECTED_LANGUAGES = ['typescript', 'javascript', 'python', 'rust', 'bash', 'css', 'xml'];

const htmlEscapes: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#x27;' };

export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (ch) => htmlEscapes[ch]);
}

function highlightWith(text: string, highlight: (text: string) => string): string {
  try {
    return highlight(text);
  } catch {
    return escapeHtml(text);
  }
}

/** Highlighted markup of a code text, its language detected among `DETECTED_LANGUAGES`. */
export function highlightCode(text: string): string {
  return highlightWith(text, (t) => hljs.highlightAuto(t, DETECTED_LANGUAGES).value);
}

/** Highlighted markup of a JSON text. */
export function highlightJson(text: string): string {
  return highlightWith(text, (t) => hljs.highlight(t, { language: 'json', ignoreIllegals: true }).value);
}

/** The JSON text indented by two spaces, or the text unchanged when it does not parse. */
export function prettyJson(text: string): string {
  try {
    return JSON.stringify(JSON.parse(text), null, 2);
  } catch {
    return text;
  }
}
