/* The localisation catalogue document, assembled into read-only data as it is,
   between two symbols; its length is their distance (no terminating zero). The
   build passes the document's path as VELMORA_LOCALE_CATALOGUE. */
    .section .rodata.velmora_locale_catalogue, "a"
    .balign 16
    .globl velmoraLocaleCatalogueBegin
    .hidden velmoraLocaleCatalogueBegin
    .type velmoraLocaleCatalogueBegin, @object
velmoraLocaleCatalogueBegin:
    .incbin VELMORA_LOCALE_CATALOGUE
    .globl velmoraLocaleCatalogueEnd
    .hidden velmoraLocaleCatalogueEnd
    .type velmoraLocaleCatalogueEnd, @object
velmoraLocaleCatalogueEnd:
    .byte 0
    .section .note.GNU-stack, "", @progbits
