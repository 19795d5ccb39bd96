// The modal form that creates or edits a snippet. It checks only that the title and the content
// are not blank; the native side normalises the shortcut and answers its own errors, which the
// red box shows.
import { useState } from 'react';
import type { VaultItem } from '../../api/types';
import { fieldClass } from '../../lib/formStyles';
import { FormField, ModalForm, SelectField } from '../../lib/ModalForm';
import { cn } from '../../lib/ui';
import { useFormSave } from '../../lib/useFormSave';
import { cleanShortcut, DEFAULT_FOLDER, SNIPPET_TYPES } from './snippetRules';

export interface SnippetFields {
  title: string;
  content: string;
  folder: string;
  shortcut: string | null;
  itemType: string;
}

export interface SnippetEditorProps {
  initial?: VaultItem | null;
  folders: readonly string[];
  onSave: (fields: SnippetFields) => Promise<unknown>;
  onClose: () => void;
}

const asChoices = (values: readonly string[]) => [...new Set(values)].map((value) => ({ value, label: value }));

export function SnippetEditor({ initial, folders, onSave, onClose }: SnippetEditorProps) {
  const [title, setTitle] = useState(initial?.title ?? '');
  const [content, setContent] = useState(initial?.content ?? '');
  const [folder, setFolder] = useState(initial?.folder ?? DEFAULT_FOLDER);
  const [newFolder, setNewFolder] = useState('');
  const [shortcut, setShortcut] = useState(initial?.shortcut ?? '');
  const [itemType, setItemType] = useState<string>(initial?.type ?? SNIPPET_TYPES[0]);
  const save = useFormSave(onClose);

  const typedFolder = newFolder.trim();
  const folderChoices = asChoices(typedFolder ? [...folders, typedFolder] : folders);
  // A type the editor does not offer (an imported snippet's) is kept, so the list shows it too.
  const typeChoices = asChoices([...SNIPPET_TYPES, itemType]);

  const submit = () => {
    const problem = title.trim() === '' || content.trim() === '' ? 'Titre et contenu requis.' : null;
    void save.submit(problem, () =>
      onSave({
        title: title.trim(),
        content: content.trim(),
        folder: typedFolder || folder,
        shortcut: shortcut.trim() || null,
        itemType,
      }),
    );
  };

  return (
    <ModalForm
      testId="snippet-editor"
      title={initial ? 'Modifier le snippet' : 'Nouveau snippet'}
      error={save.error}
      saving={save.saving}
      submitLabel={initial ? 'Mettre a jour' : 'Creer'}
      submitTestId="snippet-submit"
      onSubmit={submit}
      onClose={onClose}
      className="max-h-[85vh] overflow-y-auto"
    >
      <FormField label="Titre">
        <input
          data-testid="snippet-title"
          autoFocus
          value={title}
          placeholder="Nom du snippet"
          onChange={(e) => setTitle(e.target.value)}
          className={fieldClass}
        />
      </FormField>
      <div className="grid grid-cols-2 gap-3">
        <FormField label="Dossier existant">
          <SelectField testId="snippet-folder" value={folder} choices={folderChoices} onChange={setFolder} />
        </FormField>
        <FormField label="Nouveau dossier">
          <input
            data-testid="snippet-new-folder"
            value={newFolder}
            placeholder="ou creer..."
            onChange={(e) => setNewFolder(e.target.value)}
            className={fieldClass}
          />
        </FormField>
      </div>
      <div className="grid grid-cols-2 gap-3">
        <FormField label="Type">
          <SelectField testId="snippet-type" value={itemType} choices={typeChoices} onChange={setItemType} />
        </FormField>
        <FormField label="Raccourci (optionnel)">
          <div className="relative">
            <span className="pointer-events-none absolute left-2.5 top-1/2 -translate-y-1/2 font-mono text-[13px] text-text-muted">/</span>
            <input
              data-testid="snippet-shortcut"
              value={shortcut}
              placeholder="monsnippet"
              onChange={(e) => setShortcut(cleanShortcut(e.target.value))}
              className={cn(fieldClass, 'pl-5 font-mono')}
            />
          </div>
        </FormField>
      </div>
      <FormField label="Contenu">
        <textarea
          data-testid="snippet-content"
          rows={6}
          value={content}
          placeholder="Contenu du snippet..."
          onChange={(e) => setContent(e.target.value)}
          className={cn(fieldClass, 'resize-none font-mono')}
        />
      </FormField>
    </ModalForm>
  );
}
