import { createContext } from 'react';

/** True inside the overlay while it is laid out out of sight: nothing in it may ask for data. */
export const RehearsalContext = createContext(false);
