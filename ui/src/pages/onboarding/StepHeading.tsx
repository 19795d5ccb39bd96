import type { LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import { cn } from '../../lib/ui';

export function StepHeading({ title, text }: { title: string; text: string }) {
  return (
    <>
      <h2 className="text-[18px] font-semibold text-text-primary">{title}</h2>
      <p className="mt-2 text-[13px] leading-relaxed text-text-secondary">{text}</p>
    </>
  );
}

export interface CentredStepProps {
  icon: LucideIcon;
  /** The badge's corners: a rounded square, or a circle. */
  badge: 'square' | 'circle';
  title: string;
  text: string;
  children: ReactNode;
}

/** A step that opens with an accent badge and a centred heading. */
export function CentredStep({ icon: Icon, badge, title, text, children }: CentredStepProps) {
  return (
    <div className="flex flex-col items-center text-center">
      <div
        className={cn(
          'mb-5 flex h-16 w-16 items-center justify-center border border-accent/20 bg-accent/10',
          badge === 'circle' ? 'rounded-full' : 'rounded-2xl',
        )}
      >
        <Icon size={28} className="text-accent" />
      </div>
      <StepHeading title={title} text={text} />
      {children}
    </div>
  );
}
