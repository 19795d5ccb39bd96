// The clip rows of search mode.
import type { Clip } from '../api/types';
import { sortByFrecency, type FrecencyTable } from './frecency';

/** A blank text shows the visible clips in frecency order; a search keeps the search's order. */
export function searchRows(visibleClips: Clip[], blank: boolean, frecency: FrecencyTable): Clip[] {
  return blank ? sortByFrecency(visibleClips, frecency) : visibleClips;
}
