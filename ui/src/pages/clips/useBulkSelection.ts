// Multi-selection of the history list: the mode, the ticked ids and the bulk project menu.
import { useCallback, useState } from 'react';

export function useBulkSelection() {
  const [active, setActive] = useState(false);
  const [ids, setIds] = useState<ReadonlySet<string>>(() => new Set());
  const [menuOpen, setMenuOpen] = useState(false);

  const start = useCallback(() => {
    setActive(true);
    setIds(new Set());
  }, []);

  const end = useCallback(() => {
    setActive(false);
    setIds(new Set());
    setMenuOpen(false);
  }, []);

  // Stable, so that rows whose tick did not change are not drawn again.
  const toggle = useCallback((id: string) => {
    setIds((prev) => {
      const next = new Set(prev);
      if (!next.delete(id)) next.add(id);
      return next;
    });
  }, []);

  return { active, ids, setIds, menuOpen, setMenuOpen, start, end, toggle };
}
