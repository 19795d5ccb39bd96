// The action row of the clip detail: copy, open, star, mark safe, expiry and delete.
import { Clock, Copy, ExternalLink, Image as ImageIcon, Shield, ShieldCheck, Star, Trash2 } from 'lucide-react';
import { useState } from 'react';
import { api } from '../../api/api';
import type { Clip } from '../../api/types';
import { useClipStore } from '../../stores/clipStore';
import { openableUrl } from './clipRules';
import { copySilently } from './copySilently';
import { DetailButton } from './DetailButton';
import { useTimedStatus } from './useTimedStatus';

/** The expiry menu's choices, in minutes. */
export const EXPIRY_CHOICES: readonly { label: string; minutes: number }[] = [
  { label: '1h', minutes: 60 },
  { label: '6h', minutes: 360 },
  { label: '24h', minutes: 1440 },
  { label: '7j', minutes: 10080 },
];

/** How long "TTL defini" stays on the expiry button. */
export const EXPIRY_DONE_MS = 2000;

const ignore = () => undefined;

function ExpiryButton({ clipId }: { clipId: string }) {
  const [status, showStatus] = useTimedStatus<'idle' | 'done'>('idle');
  // The store's clip keeps its old expiry until the clips are loaded again.
  const choose = (minutes: number) =>
    void api.setClipTtl(clipId, minutes).then(ignore, ignore).then(() => showStatus('done', EXPIRY_DONE_MS));

  return (
    <div className="group/ttl relative">
      <DetailButton
        testId="detail-expiry"
        icon={<Clock size={12} />}
        label={status === 'done' ? 'TTL defini' : 'Expiration'}
      />
      {/* Padded below so that the pointer can travel from the button into the menu. */}
      <div className="absolute bottom-full left-0 z-30 hidden pb-1 group-focus-within/ttl:block group-hover/ttl:block">
        <div role="menu" className="min-w-[140px] rounded-md border border-border bg-surface-elevated py-1 shadow-xl">
          {EXPIRY_CHOICES.map(({ label, minutes }) => (
            <button
              key={minutes}
              type="button"
              role="menuitem"
              data-testid={`detail-expiry-${minutes}`}
              onClick={() => choose(minutes)}
              className="block w-full px-3 py-1.5 text-left text-xs text-text-secondary hover:bg-border/60 hover:text-text-primary"
            >
              {'Expirer dans '}
              {label}
            </button>
          ))}
        </div>
      </div>
    </div>
  );
}

export function DetailActions({ clip }: { clip: Clip }) {
  const starClipAction = useClipStore((s) => s.starClipAction);
  const deleteClipAction = useClipStore((s) => s.deleteClipAction);
  // The store's clip stays marked secret until the clips are loaded again.
  const [safe, setSafe] = useState(false);
  const content = clip.content ?? '';

  const markSafe = () => void api.markClipAsSafe(clip.id).then(ignore, ignore).then(() => setSafe(true));

  return (
    <div className="flex flex-wrap items-center gap-1 border-t border-border pt-3">
      {clip.content_type === 'image' ? (
        <DetailButton
          testId="detail-copy-image"
          icon={<ImageIcon size={12} />}
          label="Copier image"
          onClick={() => void api.copyImageToClipboard(clip.id).catch(ignore)}
        />
      ) : (
        <DetailButton testId="detail-copy" icon={<Copy size={12} />} label="Copier" onClick={() => copySilently(content)} />
      )}
      {clip.content_type === 'url' && (
        <DetailButton testId="detail-open" icon={<ExternalLink size={12} />} label="Ouvrir" href={openableUrl(content)} />
      )}
      <DetailButton
        testId="detail-star"
        icon={<Star size={12} fill={clip.is_starred ? 'currentColor' : 'none'} />}
        label={clip.is_starred ? 'Desepingler' : 'Epingler'}
        onClick={() => void starClipAction(clip.id, !clip.is_starred)}
        className={clip.is_starred ? 'text-amber-400 hover:text-amber-300' : undefined}
      />
      {clip.is_secret && !safe && (
        <DetailButton testId="detail-safe" icon={<Shield size={12} />} label="Marquer sur" onClick={markSafe} />
      )}
      {safe && (
        <span data-testid="detail-safe-done" className="inline-flex items-center gap-1 px-2 py-1 text-xs text-emerald-400">
          <ShieldCheck size={12} />
          {' Sur'}
        </span>
      )}
      {clip.expires_at == null && <ExpiryButton clipId={clip.id} />}
      <DetailButton
        testId="detail-delete"
        icon={<Trash2 size={12} />}
        label="Supprimer"
        onClick={() => void deleteClipAction(clip.id)}
        className="ml-auto text-red-400 hover:bg-red-500/10 hover:text-red-300"
      />
    </div>
  );
}
