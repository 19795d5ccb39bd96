// Snippets sorted into folders: the folder column on the left, the chosen folder's snippets on the
// right, and the editor over both while it is open.
import { Folder, FolderOpen, Plus } from 'lucide-react';
import { useState } from 'react';
import type { VaultItem } from '../../api/types';
import { cn } from '../../lib/ui';
import { primaryButtonClass } from '../../lib/formStyles';
import { VirtualRows } from '../../lib/VirtualRows';
import { TabEmpty, TabLoading } from '../automations/TabLayout';
import { SnippetCard } from './SnippetCard';
import { SnippetEditor } from './SnippetEditor';
import { snippetCountText } from './snippetRules';
import { useSnippetFolders } from './useSnippetFolders';

// The editor, when open, with the snippet it edits (null for a new one).
type EditorState = { editing: VaultItem | null } | null;

// A folder may hold tens of thousands of snippets: only the cards in view are drawn.
const OVERSCAN_ROWS = 8;
const CARD_ESTIMATE_PX = 84;
const EDGE_SPACE_PX = 20;
const snippetKey = (item: VaultItem) => item.id;

export function SnippetsTab() {
  const { folders, chosen, choose, items, loading, save, remove } = useSnippetFolders();
  const [editor, setEditor] = useState<EditorState>(null);
  const openNew = () => setEditor({ editing: null });

  return (
    <div data-testid="snippets-tab" className="flex h-full min-h-0">
      <aside className="flex w-[180px] shrink-0 flex-col gap-0.5 overflow-y-auto border-r border-border p-2">
        <h3 className="px-2 pb-1.5 pt-1 text-[11px] font-semibold text-text-muted">Dossiers</h3>
        {folders.map((folder) => (
          <button
            key={folder}
            type="button"
            data-testid="vault-folder"
            data-folder={folder}
            aria-current={folder === chosen || undefined}
            onClick={() => choose(folder)}
            className={cn(
              'flex min-w-0 items-center gap-2 rounded-md px-2 py-1.5 text-left text-[13px] transition-colors',
              folder === chosen ? 'bg-accent/10 text-text-primary' : 'text-text-secondary hover:bg-surface-elevated hover:text-text-primary',
            )}
          >
            <Folder size={14} className={cn('shrink-0', folder === chosen ? 'text-accent' : 'text-text-muted')} />
            <span className="truncate">{folder}</span>
          </button>
        ))}
      </aside>
      <div className="flex min-w-0 flex-1 flex-col">
        <div className="flex shrink-0 items-center justify-between gap-4 border-b border-border px-5 py-3">
          <div className="min-w-0">
            <h2 data-testid="snippets-folder" className="truncate text-[15px] font-semibold text-text-primary">
              {chosen}
            </h2>
            <p data-testid="snippets-count" className="mt-0.5 text-[12px] text-text-muted">
              {snippetCountText(items.length)}
            </p>
          </div>
          <button type="button" data-testid="new-snippet" onClick={openNew} className={primaryButtonClass}>
            <Plus size={13} />
            Nouveau snippet
          </button>
        </div>
        {loading || items.length === 0 ? (
          <div className="min-h-0 flex-1 overflow-y-auto p-5">
            {loading ? (
              <TabLoading />
            ) : (
              <TabEmpty icon={FolderOpen} iconSize={32}>
                <p>Aucun snippet dans ce dossier.</p>
                <button type="button" onClick={openNew} className="text-[12px] text-accent hover:underline">
                  Creer le premier snippet
                </button>
              </TabEmpty>
            )}
          </div>
        ) : (
          <VirtualRows
            items={items}
            itemKey={snippetKey}
            overscan={OVERSCAN_ROWS}
            rowEstimate={CARD_ESTIMATE_PX}
            edgeSpace={EDGE_SPACE_PX}
            testId="snippets-scroll"
            className="px-5"
            rowClassName="max-w-[42rem] pb-2"
            renderRow={(item) => (
              <SnippetCard item={item} onEdit={() => setEditor({ editing: item })} onDelete={() => remove(item)} />
            )}
          />
        )}
      </div>
      {editor && (
        <SnippetEditor
          initial={editor.editing}
          folders={folders}
          onSave={(fields) => save(fields, editor.editing)}
          onClose={() => setEditor(null)}
        />
      )}
    </div>
  );
}
