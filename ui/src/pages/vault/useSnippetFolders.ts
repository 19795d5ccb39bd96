// The snippets tab's data: the folder list, the chosen folder and its snippets, asked for on
// mount and after each change (a list kept while the vault is unchanged comes back at once).
// Failed reads keep what is shown and say nothing; the editor's save lets its failures through,
// so that the editor can show them.
import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../../api/api';
import type { VaultItem } from '../../api/types';
import { readSnippets } from '../../stores/snippetLists';
import { afterSuccess } from '../automations/listActions';
import type { SnippetFields } from './SnippetEditor';
import { DEFAULT_FOLDER } from './snippetRules';

const ignore = () => undefined;

export function useSnippetFolders() {
  const [folders, setFolders] = useState<string[]>([DEFAULT_FOLDER]);
  const [chosen, setChosen] = useState(DEFAULT_FOLDER);
  const [items, setItems] = useState<VaultItem[]>([]);
  const [loading, setLoading] = useState(true);
  // Only the latest read may fill the list: an earlier folder's answer arriving late must not
  // show under the folder chosen since.
  const latestRead = useRef(0);

  const loadFolders = useCallback(async () => {
    const answer = await api.getVaultFolders();
    setFolders(answer);
    setChosen((current) => (answer.includes(current) ? current : answer[0] ?? DEFAULT_FOLDER));
  }, []);

  const loadItems = useCallback(async (folder: string) => {
    const read = ++latestRead.current;
    setLoading(true);
    try {
      const answer = await readSnippets(folder);
      if (read === latestRead.current) setItems(answer);
    } finally {
      if (read === latestRead.current) setLoading(false);
    }
  }, []);

  useEffect(() => {
    loadFolders().catch(ignore);
  }, [loadFolders]);

  useEffect(() => {
    loadItems(chosen).catch(ignore);
  }, [chosen, loadItems]);

  const save = async (fields: SnippetFields, editing: VaultItem | null) => {
    const { itemType, ...rest } = fields;
    const input = { ...rest, item_type: itemType };
    if (editing) await api.updateVaultItem({ id: editing.id, ...input });
    else await api.createVaultItem(input);
    await loadFolders();
    await loadItems(fields.folder);
    setChosen(fields.folder);
  };

  const remove = (item: VaultItem) =>
    afterSuccess(api.deleteVaultItem(item.id), () => {
      setItems((list) => list.filter((it) => it.id !== item.id));
      loadFolders().catch(ignore);
    });

  return { folders, chosen, choose: setChosen, items, loading, save, remove };
}
