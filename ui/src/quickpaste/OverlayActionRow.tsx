import {
  BarChart3,
  Clipboard,
  Download,
  FolderPlus,
  Lock,
  RefreshCw,
  Settings,
  ToggleRight,
  Zap,
  type LucideIcon,
} from 'lucide-react';
import type { PaletteAction } from './paletteActions';
import { OverlayRow } from './OverlayRow';

const actionIcons: Record<string, LucideIcon> = {
  'open-clips': Clipboard,
  'open-vault': Lock,
  'open-settings': Settings,
  'open-automations': Zap,
  'open-stats': BarChart3,
  export: Download,
  'paste-last': Clipboard,
  'new-project': FolderPlus,
  'lock-vault': Lock,
  'unlock-vault': Lock,
  'toggle-auto-paste': ToggleRight,
  'check-updates': RefreshCw,
};

export interface OverlayActionRowProps {
  action: PaletteAction;
  isSelected: boolean;
  onSelect: () => void;
  onClick: () => void;
  testId: string;
}

export function OverlayActionRow({ action, isSelected, onSelect, onClick, testId }: OverlayActionRowProps) {
  const Icon = actionIcons[action.id] ?? Zap;
  const category = action.category.charAt(0).toUpperCase() + action.category.slice(1);
  return (
    <OverlayRow isSelected={isSelected} onSelect={onSelect} onClick={onClick} testId={testId}>
      <Icon size={14} className="shrink-0 text-accent" />
      <div className="min-w-0 flex-1">
        <div className="truncate text-[13px] font-medium text-text-primary">{action.label}</div>
        <div className="text-[10px] text-text-muted">{category}</div>
      </div>
      <span className="shrink-0 font-mono text-[11px] text-accent">{action.hint}</span>
    </OverlayRow>
  );
}
