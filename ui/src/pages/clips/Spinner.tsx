// The busy circle, alone or before a waiting text.
import { Loader2 } from 'lucide-react';
import type { ReactNode } from 'react';

export function Spinner({ size = 12, children }: { size?: number; children?: ReactNode }) {
  if (children === undefined) return <Loader2 size={size} className="animate-spin" />;
  return (
    <div className="flex items-center gap-2 text-xs text-text-muted">
      <Loader2 size={size} className="animate-spin" />
      <span className="animate-pulse">{children}</span>
    </div>
  );
}
