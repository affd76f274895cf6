
var __plexos_page_onload__ = window.onload;
window.onload = function () {
  if (__plexos_page_onload__) __plexos_page_onload__();
  if (typeof(__Plexos_AutoRunProcedure_OnLoadCompleted__) == "function") __Plexos_AutoRunProcedure_OnLoadCompleted__();
};
