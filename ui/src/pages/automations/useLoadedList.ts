// A list read from one command each time its tab is shown, then changed in place as the user's
// commands succeed. A failed read keeps the list as it was and says nothing.
import { useCallback, useEffect, useState } from 'react';

export interface LoadedList<T> {
  items: T[];
  loading: boolean;
  append: (item: T) => void;
  patch: (id: string, change: Partial<T>) => void;
  remove: (id: string) => void;
}

export function useLoadedList<T extends { id: string }>(load: () => Promise<T[]>): LoadedList<T> {
  const [items, setItems] = useState<T[]>([]);
  const [loading, setLoading] = useState(true);

  useEffect(() => {
    let live = true;
    setLoading(true);
    load()
      .then((answer) => live && setItems(answer), () => undefined)
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [load]);

  const append = useCallback((item: T) => setItems((list) => [...list, item]), []);
  const patch = useCallback(
    (id: string, change: Partial<T>) => setItems((list) => list.map((it) => (it.id === id ? { ...it, ...change } : it))),
    [],
  );
  const remove = useCallback((id: string) => setItems((list) => list.filter((it) => it.id !== id)), []);
  return { items, loading, append, patch, remove };
}
