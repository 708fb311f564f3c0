import { invokeModule } from '../core';

export const getVersion = () => invokeModule('App.getVersion');
export const getName = () => invokeModule('App.getName');
