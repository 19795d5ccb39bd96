import { EditorView } from '@codemirror/view';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import hljs from 'highlight.js/lib/core';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { Clip } from '../../api/types';
import { useClipStore } from '../../stores/clipStore';
import { useProjectStore } from '../../stores/projectStore';
import { useToastStore } from '../../stores/toastStore';
import { hugeText, makeClip, makeProject } from '../../test/fixtures';
import { TEXT_DISPLAY_LIMIT } from '../../lib/ui';
import { LONG_TEXT_EDIT_LENGTH } from './LongTextEditor';
import { ClipDetail } from './ClipDetail';
import { highlightCode } from './codeHighlight';
import { linkPreviewCache } from './useLinkPreview';
import { deferred } from '../../test/deferred';

// The native side as the page sees it: each command answers from a table (null when absent); an
// answer that throws is a rejection with that value.
const native = {
  calls: [] as [string, Record<string, unknown>][],
  answers: {} as Record<string, (args: Record<string, unknown>) => unknown>,
};

const callsOf = (name: string) => native.calls.filter(([n]) => n === name).map(([, args]) => args);

/** What the native side answers for the integrations it does not carry yet. */
const notBuilt = (name: string) => () => {
  throw `unknown command: ${name}`;
};

// Every test starts from the stores as the page loads them.
const storeResets = [useClipStore, useProjectStore, useToastStore].map((store) => {
  const first = store.getState();
  return () => store.setState(first as never, true);
});

let writeText: ReturnType<typeof vi.fn>;

beforeEach(() => {
  vi.useFakeTimers();
  for (const reset of storeResets) reset();
  linkPreviewCache.clear();
  native.calls = [];
  native.answers = {
    fetch_og: notBuilt('fetch_og'),
    ai_classify_clip: notBuilt('ai_classify_clip'),
    translate_clip: notBuilt('translate_clip'),
    notion_search_pages: notBuilt('notion_search_pages'),
    notion_append_clip: notBuilt('notion_append_clip'),
    discord_send_clip: notBuilt('discord_send_clip'),
  };
  (window as unknown as { __BRIMEL__: unknown }).__BRIMEL__ = {
    invoke: (name: string, args: Record<string, unknown>) => {
      native.calls.push([name, args]);
      try {
        return Promise.resolve(native.answers[name]?.(args) ?? null);
      } catch (e) {
        return Promise.reject(e);
      }
    },
    listen: () => Promise.resolve(() => undefined),
  };
  writeText = vi.fn(() => Promise.resolve());
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
});

afterEach(() => {
  cleanup();
  vi.clearAllTimers();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** Lets pending answers arrive and time pass (by `ms`), inside act. */
async function pass(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

/** The panel as the pages host it: the store's selected clip. */
function Host() {
  const clip = useClipStore((s) => s.selectedClip);
  return clip ? <ClipDetail clip={clip} /> : null;
}

async function show(...clips: Clip[]) {
  useClipStore.setState({ clips, selectedClip: clips[0] });
  render(<Host />);
  await pass();
}

async function select(id: string) {
  act(() => useClipStore.getState().selectClip(useClipStore.getState().clips.find((c) => c.id === id) ?? null));
  await pass();
}

const el = (name: string) => screen.getByTestId(`detail-${name}`);
const maybe = (name: string) => screen.queryByTestId(`detail-${name}`);
const storedClip = (id: string) => useClipStore.getState().clips.find((c) => c.id === id)!;

async function click(node: HTMLElement) {
  fireEvent.click(node);
  await pass();
}

function type(node: HTMLElement, value: string) {
  fireEvent.change(node, { target: { value } });
}

const xss = '<b>x</b><img src=x onerror=alert(1)>';

describe('editing', () => {
  test('switching clip while editing ends the edit; the other clip is never given the edited text', async () => {
    await show(makeClip('a', { content: 'alpha' }), makeClip('b', { content: 'beta' }));
    await click(el('edit-start'));
    expect((el('edit') as HTMLTextAreaElement).value).toBe('alpha');
    type(el('edit'), 'edited alpha');

    await select('b');
    expect(maybe('edit')).toBeNull();
    expect(el('body').textContent).toBe('beta');
    await click(el('edit-start'));
    expect((el('edit') as HTMLTextAreaElement).value).toBe('beta');
    fireEvent.keyDown(el('edit'), { key: 'Enter', ctrlKey: true });
    await pass();

    expect(callsOf('update_clip')).toEqual([{ clipId: 'b', content: 'beta' }]);
    expect(storedClip('a').content).toBe('alpha');
  });

  test.each(['', '   ', '\n\t '])('a blank edit %j cannot be saved, by button or Ctrl+Enter', async (blank) => {
    await show(makeClip('a', { content: 'alpha' }));
    await click(el('edit-start'));
    type(el('edit'), blank);
    expect(el('save')).toHaveProperty('disabled', true);
    fireEvent.keyDown(el('edit'), { key: 'Enter', ctrlKey: true });
    await click(el('save'));
    expect(callsOf('update_clip')).toEqual([]);
    expect(maybe('edit')).not.toBeNull();
  });

  test('saves the text as typed, busy until the store is done; Meta+Enter saves too', async () => {
    const answer = deferred();
    native.answers.update_clip = () => answer.promise;
    await show(makeClip('a', { content: 'alpha' }));
    await click(el('edit-start'));
    type(el('edit'), '  new text ');
    fireEvent.keyDown(el('edit'), { key: 'Enter', metaKey: true });
    await pass();
    expect(el('save').textContent).toBe('Sauvegarde...');
    expect(el('save')).toHaveProperty('disabled', true);
    // While editing, tags controls, actions and the send row are hidden.
    expect(maybe('tag-add')).toBeNull();
    expect(maybe('copy')).toBeNull();
    expect(maybe('translate')).toBeNull();

    answer.resolve(null);
    await pass();
    expect(callsOf('update_clip')).toEqual([{ clipId: 'a', content: '  new text ' }]);
    expect(maybe('edit')).toBeNull();
    expect(el('body').textContent).toBe('  new text ');
  });

  test('Escape and "Annuler" cancel without saving', async () => {
    await show(makeClip('a', { content: 'alpha' }));
    for (const cancel of [() => fireEvent.keyDown(el('edit'), { key: 'Escape' }), () => fireEvent.click(el('cancel'))]) {
      await click(el('edit-start'));
      type(el('edit'), 'changed');
      cancel();
      await pass();
      expect(maybe('edit')).toBeNull();
    }
    expect(callsOf('update_clip')).toEqual([]);
    expect(el('body').textContent).toBe('alpha');
  });
});

describe('bodies', () => {
  test.each([
    ['code', xss],
    ['json', `{"a":"${xss}"}`],
    ['json', xss],
  ])('a %s body shows markup-looking content as literal text', async (contentType, content) => {
    await show(makeClip('a', { content_type: contentType, content }));
    const body = el('body');
    expect(body.querySelector('img, b')).toBeNull();
    expect(body.textContent).toContain(xss);
  });

  test('when the highlighter fails, the code is shown escaped', async () => {
    vi.spyOn(hljs, 'highlightAuto').mockImplementation(() => {
      throw new Error('grammar fault');
    });
    expect(highlightCode(`${xss} & "q" 'a'`)).toBe(
      '&lt;b&gt;x&lt;/b&gt;&lt;img src=x onerror=alert(1)&gt; &amp; &quot;q&quot; &#x27;a&#x27;',
    );
    await show(makeClip('a', { content_type: 'code', content: xss }));
    expect(el('body').querySelector('img, b')).toBeNull();
    expect(el('body').textContent).toBe(xss);
  });

  test('code is highlighted', async () => {
    await show(makeClip('a', { content_type: 'code', content: 'def greet(name):\n    return f"hi {name}"' }));
    expect(el('body').querySelector('.hljs-keyword')?.textContent).toBe('def');
  });

  test.each([
    ['{"a":1}', '{\n  "a": 1\n}'],
    ['[1,{"b":null}]', '[\n  1,\n  {\n    "b": null\n  }\n]'],
    ['{"a":1', '{"a":1'],
  ])('json %j is shown as %j', async (content, shown) => {
    await show(makeClip('a', { content_type: 'json', content }));
    expect(el('body').querySelector('code')?.textContent).toBe(shown);
  });

  test('an image is asked for at once and drawn from its PNG data; a failure keeps the spinner', async () => {
    native.answers.get_image_data = ({ id }) => {
      if (id === 'bad') throw 'no file';
      return 'QUJD';
    };
    await show(
      makeClip('a', { content_type: 'image', content: 'images/a.png' }),
      makeClip('bad', { content_type: 'image', content: 'images/bad.png' }),
      makeClip('loose', { content_type: 'image', content: '/tmp/x.png' }),
    );
    const img = el('image') as HTMLImageElement;
    expect(img.getAttribute('src')).toBe('data:image/png;base64,QUJD');
    expect(img.alt).toBe('Clipboard image');
    expect(el('body').textContent).toContain('images/a.png');

    for (const id of ['bad', 'loose']) {
      await select(id);
      expect(maybe('image')).toBeNull();
      expect(el('body').textContent).toContain('Chargement image...');
    }
    expect(callsOf('get_image_data')).toEqual([{ id: 'a' }, { id: 'bad' }]);
  });

  test('plain text is shown whole', async () => {
    await show(makeClip('a', { content: 'line one\nline two\nline three\nline four' }));
    expect(el('body').textContent).toBe('line one\nline two\nline three\nline four');
    expect(maybe('cut-note')).toBeNull();
  });
});

describe('a huge text', () => {
  const shownStart = (text: string) => `${text.slice(0, TEXT_DISPLAY_LIMIT)}\u2026`;
  // Parsed as an address on every render, which takes the test's DOM seconds at 5 MB.
  const longUrl = `https://example.org/${'a'.repeat(3 * TEXT_DISPLAY_LIMIT)}/tail`;

  test.each([
    ['text', hugeText(), 0],
    ['code', hugeText(), 1],
    ['json', hugeText(), 1],
    ['url', longUrl, 0],
  ])('a %s clip far over the limit shows its start and says it is cut; the highlighter sees that start only', async (type, content, highlights) => {
    const auto = vi.spyOn(hljs, 'highlightAuto');
    const explicit = vi.spyOn(hljs, 'highlight');
    await show(makeClip('big', { content_type: type, content }));
    const body = el('body').textContent!;
    expect(body.length).toBeLessThan(TEXT_DISPLAY_LIMIT + 300);
    expect(body).toContain(shownStart(content));
    expect(body).not.toContain('tail');
    // Said before the text, where the user starts reading.
    expect(el('body').textContent!.startsWith("Texte tronqué à l'affichage")).toBe(true);
    const highlighted = [...auto.mock.calls, ...explicit.mock.calls].map(([text]) => text);
    expect(highlighted).toStrictEqual(Array(highlights).fill(shownStart(content)));
    expect(el('length').textContent).toBe(`${content.length.toLocaleString()} car.`);
  });

  test.each([
    [TEXT_DISPLAY_LIMIT, false],
    [TEXT_DISPLAY_LIMIT + 1, true],
  ])('a text of %i characters is cut: %s', async (length, cut) => {
    const content = 'y'.repeat(length);
    await show(makeClip('a', { content }));
    expect(el('body').textContent).toContain(cut ? `${content.slice(0, -1)}\u2026` : content);
    expect(maybe('cut-note') !== null).toBe(cut);
  });

  test('a json text too long to be shown whole is shown as typed, not parsed', async () => {
    const content = `{"k": "${'z'.repeat(TEXT_DISPLAY_LIMIT)}"}`;
    const parse = vi.spyOn(JSON, 'parse');
    await show(makeClip('a', { content_type: 'json', content }));
    expect(parse).not.toHaveBeenCalledWith(content);
    expect(el('body').querySelector('code')?.textContent).toBe(`${content.slice(0, TEXT_DISPLAY_LIMIT)}\u2026`);
  });

  // The long-text editor draws only what is in view: its document is the whole text.
  const longEditor = () => {
    const view = EditorView.findFromDOM(el('edit').querySelector<HTMLElement>('.cm-editor')!);
    expect(view).not.toBeNull();
    return view!;
  };

  test('the editor gets the whole text, and saving sends it whole, with the change at its end', async () => {
    await show(makeClip('big', { content: hugeText() }));
    await click(el('edit-start'));
    expect(el('edit').tagName).not.toBe('TEXTAREA');
    const view = longEditor();
    expect(view.state.doc.toString()).toBe(hugeText());
    act(() => view.dispatch({ changes: { from: view.state.doc.length, insert: '!' } }));
    fireEvent.keyDown(view.contentDOM, { key: 'Enter', ctrlKey: true });
    await pass();
    expect(callsOf('update_clip')).toStrictEqual([{ clipId: 'big', content: `${hugeText()}!` }]);
    expect(maybe('edit')).toBeNull();
  });

  test.each([
    ['a text area below the length', LONG_TEXT_EDIT_LENGTH - 1, 'TEXTAREA'],
    ['the long-text editor from the length on', LONG_TEXT_EDIT_LENGTH, 'DIV'],
  ])('%s; blank saves nothing and Escape cancels in either', async (_, length, tag) => {
    await show(makeClip('c', { content: 'x'.repeat(length) }));
    await click(el('edit-start'));
    expect(el('edit').tagName).toBe(tag);
    const target = tag === 'TEXTAREA' ? el('edit') : longEditor().contentDOM;
    if (tag === 'TEXTAREA') type(el('edit'), ' \n\t ');
    else act(() => longEditor().dispatch({ changes: { from: 0, to: length, insert: ' \n\t ' } }));
    expect((el('save') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(target, { key: 'Enter', ctrlKey: true });
    await pass();
    expect(callsOf('update_clip')).toStrictEqual([]);
    fireEvent.keyDown(target, { key: 'Escape' });
    expect(maybe('edit')).toBeNull();
  });

  test('copy takes the whole text', async () => {
    await show(makeClip('big', { content: hugeText() }));
    await click(el('copy'));
    expect(writeText).toHaveBeenCalledTimes(1);
    expect(writeText.mock.calls[0][0]).toBe(hugeText());
  });
});

describe('link preview', () => {
  const url = (id: string, content: string) => makeClip(id, { content_type: 'url', content });
  const preview = { title: 'Title', description: 'Desc', image: null, site_name: 'Site' };

  test('the same url twice asks fetch_og once; the second visit shows it at once', async () => {
    native.answers.fetch_og = () => preview;
    await show(url('a', 'https://example.com/'), makeClip('t'), url('c', 'https://example.com/'));
    expect(screen.getByTestId('detail-link-preview').textContent).toContain('Title');
    await select('t');
    await select('a');
    act(() => useClipStore.getState().selectClip(storedClip('c')));
    expect(screen.queryByText('Apercu en cours...')).toBeNull();
    expect(screen.getByTestId('detail-link-preview').textContent).toContain('Desc');
    expect(callsOf('fetch_og')).toEqual([{ url: 'https://example.com/' }]);
  });

  test('a failed preview shows the url alone and is asked again on the next visit', async () => {
    const answer = deferred();
    native.answers.fetch_og = () => answer.promise;
    await show(url('a', 'https://example.com/x'), makeClip('t'));
    expect(el('body').textContent).toContain('Apercu en cours...');
    answer.reject('fetch failed');
    await pass();
    expect(el('body').textContent).toBe('https://example.com/x');
    await select('t');
    await select('a');
    expect(callsOf('fetch_og')).toHaveLength(2);
  });

  test('a preview with neither title nor description shows no card, even with an image', async () => {
    native.answers.fetch_og = () => ({ title: null, description: '', image: 'https://example.com/i.png', site_name: 'S' });
    await show(url('a', 'https://example.com/'));
    expect(screen.queryByTestId('detail-link-preview')).toBeNull();
  });

  test.each([
    ['https://example.com/i.png', true],
    ['http://example.com/i.png', true],
    ['data:image/png;base64,QUJD', true],
    ['javascript:alert(1)', false],
    ['data:text/html,<script>alert(1)</script>', false],
    ['file:///etc/passwd', false],
    ['//example.com/i.png', false],
    ['', false],
  ])('the preview image %j is shown: %s', async (image, shown) => {
    native.answers.fetch_og = () => ({ ...preview, image });
    await show(url('a', 'https://example.com/'));
    const img = screen.queryByTestId('detail-link-image');
    expect(img !== null).toBe(shown);
    if (img) expect(img.getAttribute('src')).toBe(image);
  });

  test('title, description and site name are shown as text, never as markup', async () => {
    native.answers.fetch_og = () => ({ title: xss, description: xss, site_name: xss, image: null });
    await show(url('a', 'https://example.com/'));
    const card = screen.getByTestId('detail-link-preview');
    expect(card.querySelector('img, b')).toBeNull();
    expect(card.textContent).toBe(xss.repeat(3));
  });

  test('a preview image that fails to load is removed', async () => {
    native.answers.fetch_og = () => ({ ...preview, image: 'https://example.com/broken.png' });
    await show(url('a', 'https://example.com/'));
    fireEvent.error(screen.getByTestId('detail-link-image'));
    expect(screen.queryByTestId('detail-link-image')).toBeNull();
    expect(screen.getByTestId('detail-link-preview').textContent).toContain('Title');
  });
});

describe('late answers for a previous clip are dropped', () => {
  test('link preview: not shown for the next clip, but cached under its own url', async () => {
    const answer = deferred();
    native.answers.fetch_og = ({ url }) => (url === 'https://a.example/' ? answer.promise : null);
    await show(makeClip('a', { content_type: 'url', content: 'https://a.example/' }), makeClip('b', { content_type: 'url', content: 'https://b.example/' }));
    await select('b');
    answer.resolve({ title: 'A page', description: null, image: null, site_name: null });
    await pass();
    expect(screen.queryByTestId('detail-link-preview')).toBeNull();
    expect(linkPreviewCache.get('https://a.example/')?.title).toBe('A page');
  });

  test('image data', async () => {
    const answer = deferred();
    native.answers.get_image_data = () => answer.promise;
    await show(makeClip('a', { content_type: 'image', content: 'images/a.png' }), makeClip('b', { content_type: 'image', content: '/x.png' }));
    await select('b');
    answer.resolve('QUJD');
    await pass();
    expect(maybe('image')).toBeNull();
  });

  test.each([
    ['translation', 'translate_clip', 'translate', { original_lang: 'en', translation: 'Bonjour' }],
    ['AI tags', 'ai_classify_clip', 'ai-tags', { tags: ['late'], content_type: 'text', suggested_project: null }],
    ['Discord status', 'discord_send_clip', 'discord', null],
  ])('%s', async (_what, command, button, reply) => {
    const answer = deferred();
    native.answers[command] = () => answer.promise;
    await show(makeClip('a'), makeClip('b'));
    await click(el(button));
    await select('b');
    answer.resolve(reply);
    await pass();
    expect(maybe('translation')).toBeNull();
    expect(callsOf('update_clip_tags')).toEqual([]);
    expect(storedClip('b').tags).toEqual([]);
    expect(el('discord').textContent).toBe('Discord');
  });
});

describe('header and project menu', () => {
  const projects = [makeProject('p1', { name: 'Work', color: '#ec4899' }), makeProject('p2', { name: 'Home' })];

  test('without projects there is no project button', async () => {
    await show(makeClip('a'));
    expect(maybe('project')).toBeNull();
  });

  test('"Retirer du projet" leaves the clip without project; the other projects are offered', async () => {
    useProjectStore.setState({ projects });
    await show(makeClip('a', { project_id: 'p1' }));
    expect(el('project').textContent).toBe('Work');
    await click(el('project'));
    const menu = el('project-menu');
    expect(within(menu).getAllByRole('menuitem').map((m) => m.textContent)).toEqual(['Retirer du projet', 'Home']);
    await click(el('project-remove'));
    expect(callsOf('assign_clip_to_project')).toEqual([{ clipId: 'a', projectId: '' }]);
    expect(useClipStore.getState().selectedClip?.project_id).toBe('');
    expect(maybe('project-menu')).toBeNull();
    expect(el('project').textContent).toBe('Projet');
  });

  test('choosing a project assigns the clip and shows it; a press outside closes the menu', async () => {
    useProjectStore.setState({ projects });
    await show(makeClip('a', { project_id: 'gone' }));
    await click(el('project'));
    expect(maybe('project-remove')).toBeNull();
    await click(el('project-p2'));
    expect(callsOf('assign_clip_to_project')).toEqual([{ clipId: 'a', projectId: 'p2' }]);
    expect(el('project').textContent).toBe('Home');
    await click(el('project'));
    fireEvent.mouseDown(document.body);
    await pass();
    expect(maybe('project-menu')).toBeNull();
  });

  test.each([
    ['text', false, 'text', 'bg-indigo-500'],
    ['json', false, 'json', 'bg-accent'],
    ['weird', false, 'weird', 'bg-indigo-500'],
    ['text', true, 'SECRET', 'bg-red-500'],
  ])('a %s clip (secret: %s) has the badge %s in %s', async (contentType, secret, text, colour) => {
    await show(makeClip('a', { content_type: contentType, is_secret: secret }));
    expect(el('type').textContent).toBe(text);
    expect(el('type').className).toContain(colour);
  });
});

describe('boxes and information row', () => {
  test('summary, expiry box, source and length in UTF-16 units', async () => {
    await show(
      makeClip('a', {
        content: 'x\u{1F600}',
        summary: 'Short summary',
        expires_at: Date.now() + 3 * 3600_000,
        source_url: 'https://src.example/page',
      }),
    );
    expect(el('summary').textContent).toBe('Resume IAShort summary');
    expect(el('expires').textContent).toBe('Expire in about 3 hours');
    expect(maybe('expiry')).toBeNull();
    expect(el('source').textContent).toBe('Source: https://src.example/page');
    expect(el('length').textContent).toBe('3 car.');
  });

  test('a clip without summary, expiry or source shows none of them, and offers the expiry button', async () => {
    await show(makeClip('a', { summary: '' }));
    for (const name of ['summary', 'expires', 'source']) expect(maybe(name)).toBeNull();
    expect(el('expiry').textContent).toBe('Expiration');
  });
});

describe('tags', () => {
  const tagsOf = () => screen.queryAllByTestId('detail-tag').map((t) => t.textContent);

  test.each([
    ['  new  ', ['a', 'new']],
    ['a', ['a']],
    ['   ', ['a']],
  ])('Enter on %j leaves the tags %j and closes the input', async (text, tags) => {
    await show(makeClip('c', { tags: ['a'] }));
    await click(el('tag-add'));
    type(el('tag-input'), text);
    fireEvent.keyDown(el('tag-input'), { key: 'Enter' });
    await pass();
    expect(tagsOf()).toEqual(tags);
    expect(callsOf('update_clip_tags')).toEqual(tags.length > 1 ? [{ clipId: 'c', tags }] : []);
    expect(maybe('tag-input')).toBeNull();
  });

  test('a tag over 40 characters is refused in French and the input keeps it; 40 are taken', async () => {
    await show(makeClip('c', { tags: ['a'] }));
    await click(el('tag-add'));
    type(el('tag-input'), 'é'.repeat(41));
    fireEvent.keyDown(el('tag-input'), { key: 'Enter' });
    await pass();
    expect(callsOf('update_clip_tags')).toEqual([]);
    expect(useToastStore.getState().toasts.map((t) => t.message)).toEqual(['Le tag est trop long : 40 caracteres au plus.']);
    expect((el('tag-input') as HTMLInputElement).value).toBe('é'.repeat(41));
    type(el('tag-input'), 'é'.repeat(40));
    fireEvent.keyDown(el('tag-input'), { key: 'Enter' });
    await pass();
    expect(callsOf('update_clip_tags')).toEqual([{ clipId: 'c', tags: ['a', 'é'.repeat(40)] }]);
  });

  test('a long stored tag is drawn cut with an ellipsis, whole on hover', async () => {
    const long = 't'.repeat(200);
    await show(makeClip('c', { tags: [long] }));
    const chip = screen.getByTestId('detail-tag');
    expect([chip.title, chip.className.includes('max-w-'), chip.firstElementChild!.className]).toStrictEqual([long, true, 'truncate']);
  });

  test('Escape or leaving the field closes it without adding', async () => {
    await show(makeClip('c'));
    for (const leave of [() => fireEvent.keyDown(el('tag-input'), { key: 'Escape' }), () => fireEvent.blur(el('tag-input'))]) {
      await click(el('tag-add'));
      type(el('tag-input'), 'x');
      leave();
      await pass();
      expect(maybe('tag-input')).toBeNull();
    }
    expect(callsOf('update_clip_tags')).toEqual([]);
  });

  test('a tag is removed by its close button', async () => {
    await show(makeClip('c', { tags: ['a', 'b', 'c'] }));
    await click(screen.getAllByTestId('detail-tag-remove')[1]);
    expect(callsOf('update_clip_tags')).toEqual([{ clipId: 'c', tags: ['a', 'c'] }]);
  });

  test.each([
    ['new tags join once, after the clip\'s own', ['b', 'x', 'x', 'y'], [{ clipId: 'c', tags: ['a', 'b', 'x', 'y'] }]],
    ['tags already present save the unchanged list', ['a', 'b'], [{ clipId: 'c', tags: ['a', 'b'] }]],
    ['no tags save nothing', [], []],
  ])('AI tagging: %s', async (_what, answered, saved) => {
    native.answers.ai_classify_clip = () => ({ content_type: 'code', tags: answered, suggested_project: 'p' });
    await show(makeClip('c', { content: 'some text', tags: ['a', 'b'] }));
    await click(el('ai-tags'));
    expect(callsOf('ai_classify_clip')).toEqual([{ content: 'some text' }]);
    expect(callsOf('update_clip_tags')).toEqual(saved);
  });

  test('AI tagging is busy while it runs, ignores clicks meanwhile, and fails silently', async () => {
    const answer = deferred();
    native.answers.ai_classify_clip = () => answer.promise;
    await show(makeClip('c'));
    await click(el('ai-tags'));
    expect(el('ai-tags')).toHaveProperty('disabled', true);
    fireEvent.click(el('ai-tags'));
    answer.reject('no provider');
    await pass();
    expect(callsOf('ai_classify_clip')).toHaveLength(1);
    expect(el('ai-tags')).toHaveProperty('disabled', false);
    expect(useToastStore.getState().toasts).toEqual([]);
  });
});

describe('actions', () => {
  test.each([60, 360, 1440, 10080])('the expiry choice of %i minutes is sent and shows "TTL defini" for 2 s', async (minutes) => {
    await show(makeClip('a'));
    await click(el(`expiry-${minutes}`));
    expect(callsOf('set_clip_ttl')).toEqual([{ clipId: 'a', minutes }]);
    expect(el('expiry').textContent).toBe('TTL defini');
    await pass(1999);
    expect(el('expiry').textContent).toBe('TTL defini');
    await pass(1);
    expect(el('expiry').textContent).toBe('Expiration');
  });

  test('the expiry menu reads its four choices, and a failed choice still shows done', async () => {
    native.answers.set_clip_ttl = () => {
      throw 'db locked';
    };
    await show(makeClip('a'));
    expect([60, 360, 1440, 10080].map((m) => el(`expiry-${m}`).textContent)).toEqual([
      'Expirer dans 1h',
      'Expirer dans 6h',
      'Expirer dans 24h',
      'Expirer dans 7j',
    ]);
    await click(el('expiry-60'));
    expect(el('expiry').textContent).toBe('TTL defini');
  });

  test('a secret clip: no pencil, no send row, no AI tagging; "Marquer sur" becomes " Sur", SECRET stays', async () => {
    native.answers.mark_clip_as_safe = () => {
      throw 'failed';
    };
    await show(makeClip('s', { is_secret: true, content: 'hunter2' }));
    for (const name of ['edit-start', 'translate', 'notion', 'discord', 'ai-tags']) expect(maybe(name)).toBeNull();
    await click(el('safe'));
    expect(callsOf('mark_clip_as_safe')).toEqual([{ clipId: 's' }]);
    expect(maybe('safe')).toBeNull();
    expect(el('safe-done').textContent).toBe(' Sur');
    expect(el('type').textContent).toBe('SECRET');
  });

  test.each([
    ['text', 'hello', ['copy', 'star', 'expiry', 'delete']],
    ['url', 'https://example.com/', ['copy', 'open', 'star', 'expiry', 'delete']],
    ['image', 'images/a.png', ['copy-image', 'star', 'expiry', 'delete']],
  ])('a %s clip offers %j', async (contentType, content, names) => {
    await show(makeClip('a', { content_type: contentType, content }));
    const offered = ['copy', 'copy-image', 'open', 'star', 'safe', 'expiry', 'delete'].filter((n) => maybe(n) !== null);
    expect(offered).toEqual(names);
  });

  test('copy, copy image, star and delete work on the shown clip', async () => {
    await show(makeClip('a', { content: 'alpha' }), makeClip('i', { content_type: 'image', content: 'images/i.png' }));
    await click(el('copy'));
    expect(writeText).toHaveBeenCalledWith('alpha');
    await click(el('star'));
    expect(callsOf('star_clip')).toEqual([{ clipId: 'a', starred: true }]);
    expect(el('star').textContent).toBe('Desepingler');
    expect(maybe('starred')).not.toBeNull();
    await select('i');
    native.answers.copy_image_to_clipboard = () => {
      throw 'no image';
    };
    await click(el('copy-image'));
    expect(callsOf('copy_image_to_clipboard')).toEqual([{ id: 'i' }]);
    await click(el('delete'));
    expect(callsOf('delete_clip')).toEqual([{ clipId: 'i' }]);
    expect(screen.queryByTestId('clip-detail')).toBeNull();
  });

  test.each([
    ['https://example.com/a?b=1', 'https://example.com/a?b=1'],
    ['javascript:alert(1)', null],
    ['not a url', null],
  ])('"Ouvrir" of %j links to %j in a new window', async (content, href) => {
    await show(makeClip('a', { content_type: 'url', content }));
    expect(el('open').getAttribute('href')).toBe(href);
    expect(el('open').getAttribute('target')).toBe('_blank');
  });
});

describe('send row', () => {
  test('translation: shown with its language, closed by hand; any failure reads "?"', async () => {
    native.answers.translate_clip = () => ({ original_lang: 'en', translation: 'Bonjour' });
    await show(makeClip('a'));
    await click(el('translate'));
    expect(callsOf('translate_clip')).toEqual([{ clipId: 'a' }]);
    expect(el('translation').textContent).toBe('Traduction (EN)Bonjour');
    await click(el('translation-close'));
    expect(maybe('translation')).toBeNull();

    native.answers.translate_clip = () => {
      throw 'Already in French';
    };
    await click(el('translate'));
    expect(el('translation').textContent).toBe('Traduction (?)Erreur lors de la traduction.');
  });

  test('translation is busy while it runs and drops the previous one', async () => {
    const answer = deferred();
    native.answers.translate_clip = () => ({ original_lang: 'en', translation: 'Un' });
    await show(makeClip('a'));
    await click(el('translate'));
    native.answers.translate_clip = () => answer.promise;
    await click(el('translate'));
    expect(maybe('translation')).toBeNull();
    expect(el('translate').textContent).toBe('Traduction...');
    expect(el('translate')).toHaveProperty('disabled', true);
    answer.resolve({ original_lang: 'de', translation: 'Deux' });
    await pass();
    expect(el('translation').textContent).toBe('Traduction (DE)Deux');
  });

  test.each([
    ['success', () => null, 'Envoye', 'text-indigo-400'],
    ['failure', notBuilt('discord_send_clip'), 'Erreur', 'text-red-400'],
  ])('Discord %s shows %j for 3 s', async (_what, reply, label, colour) => {
    const answer = deferred();
    native.answers.discord_send_clip = () => answer.promise;
    await show(makeClip('a'));
    await click(el('discord'));
    expect(el('discord')).toHaveProperty('disabled', true);
    try {
      answer.resolve(reply());
    } catch (e) {
      answer.reject(e);
    }
    await pass();
    expect(callsOf('discord_send_clip')).toEqual([{ clipId: 'a', webhookUrl: null }]);
    expect(el('discord').textContent).toBe(label);
    expect(el('discord').className).toContain(colour);
    await pass(3000);
    expect(el('discord').textContent).toBe('Discord');
  });

  test('Notion: pick a page, the clip is appended to it, "Envoye" for 3 s', async () => {
    native.answers.notion_search_pages = () => [{ id: 'pg1', title: 'Notes', url: 'https://notion.so/pg1' }];
    native.answers.notion_append_clip = () => null;
    await show(makeClip('a'));
    await click(el('notion'));
    type(screen.getByTestId('notion-picker-search'), '  notes ');
    await pass(399);
    expect(callsOf('notion_search_pages')).toEqual([]);
    await pass(1);
    expect(callsOf('notion_search_pages')).toEqual([{ query: 'notes' }]);
    await click(screen.getByTestId('notion-result-pg1'));
    expect(screen.queryByTestId('notion-page-picker')).toBeNull();
    expect(callsOf('notion_append_clip')).toEqual([{ clipId: 'a', pageId: 'pg1' }]);
    expect(el('notion').textContent).toBe('Envoye');
    expect(el('notion').className).toContain('text-accent-secondary');
    await pass(3000);
    expect(el('notion').textContent).toBe('Notion');
  });

  test('Notion append failure shows "Erreur"', async () => {
    native.answers.notion_search_pages = () => [{ id: 'pg1', title: 'Notes', url: '' }];
    await show(makeClip('a'));
    await click(el('notion'));
    type(screen.getByTestId('notion-picker-search'), 'n');
    await pass(400);
    await click(screen.getByTestId('notion-result-pg1'));
    expect(el('notion').textContent).toBe('Erreur');
  });

  test('switching clip closes the Notion picker', async () => {
    await show(makeClip('a'), makeClip('b'));
    await click(el('notion'));
    await select('b');
    expect(screen.queryByTestId('notion-page-picker')).toBeNull();
  });
});

describe('Notion page picker', () => {
  async function openPicker() {
    await show(makeClip('a'));
    await click(el('notion'));
    return {
      search: screen.getByTestId('notion-picker-search'),
      text: () => screen.getByTestId('notion-page-picker').textContent,
    };
  }

  test('typing waits for 400 ms of quiet; each change cancels the planned search', async () => {
    native.answers.notion_search_pages = () => [];
    const { search, text } = await openPicker();
    expect(text()).toContain('Tapez pour rechercher dans votre workspace.');
    type(search, 'a');
    await pass(300);
    type(search, 'ab');
    await pass(300);
    expect(callsOf('notion_search_pages')).toEqual([]);
    await pass(100);
    expect(callsOf('notion_search_pages')).toEqual([{ query: 'ab' }]);
    expect(text()).toContain('Aucune page trouvee.');
    type(search, '   ');
    await pass(1000);
    expect(callsOf('notion_search_pages')).toHaveLength(1);
    expect(text()).toContain('Tapez pour rechercher dans votre workspace.');
  });

  // The program's bridge rejects with an Error holding the native text; its own words are not shown.
  test.each([
    ['an Error, as the bridge rejects', () => { throw new Error('Notion API key not configured'); }],
    ['a text', () => { throw 'Notion API key not configured'; }],
  ])('a search rejected with %s shows "Erreur de recherche" and no results', async (_what, reply) => {
    native.answers.notion_search_pages = reply;
    const { search, text } = await openPicker();
    type(search, 'x');
    await pass(400);
    expect(text()).toContain('Erreur de recherche');
    expect(text()).not.toContain('Notion API key not configured');
    expect(text()).not.toContain('Aucune page trouvee.');
  });

  test('an answer for an earlier text is dropped; the spinner shows while searching', async () => {
    const first = deferred();
    native.answers.notion_search_pages = ({ query }) => (query === 'one' ? first.promise : [{ id: 'p2', title: 'Two', url: '' }]);
    const { search } = await openPicker();
    type(search, 'one');
    await pass(400);
    expect(screen.queryByTestId('notion-picker-loading')).not.toBeNull();
    type(search, 'two');
    await pass(400);
    first.resolve([{ id: 'p1', title: 'One', url: '' }]);
    await pass();
    expect(screen.queryByTestId('notion-result-p1')).toBeNull();
    expect(screen.getByTestId('notion-result-p2').textContent).toBe('Two');
    expect(screen.queryByTestId('notion-picker-loading')).toBeNull();
  });

  test('Escape closes it wherever the focus is, and stays with it: the page beneath stays shown', async () => {
    const windowKeys = vi.fn();
    window.addEventListener('keydown', windowKeys);
    try {
      const { search } = await openPicker();
      fireEvent.keyDown(search, { key: 'a' });
      expect(screen.queryByTestId('notion-page-picker')).not.toBeNull();
      fireEvent.keyDown(search, { key: 'Escape' });
      expect(screen.queryByTestId('notion-page-picker')).toBeNull();
      await click(el('notion'));
      fireEvent.keyDown(document.body, { key: 'Escape' });
      expect(screen.queryByTestId('notion-page-picker')).toBeNull();
      // Only the key typed in the field reached the window's own handlers.
      expect(windowKeys.mock.calls.map(([e]) => (e as KeyboardEvent).key)).toEqual(['a']);
    } finally {
      window.removeEventListener('keydown', windowKeys);
    }
  });

  test('the overlay and the close button close it; a click inside does not', async () => {
    await openPicker();
    await click(screen.getByText('Envoyer vers Notion'));
    expect(screen.queryByTestId('notion-page-picker')).not.toBeNull();
    await click(screen.getByTestId('notion-picker-close'));
    expect(screen.queryByTestId('notion-page-picker')).toBeNull();
    await click(el('notion'));
    await click(screen.getByTestId('notion-page-picker'));
    expect(screen.queryByTestId('notion-page-picker')).toBeNull();
  });
});
